# The room check's last findings, kept for the Descent 3 Room panel to list
# and select: which object they are of, the room_check.Finding records
# themselves, the textures the room uses (and those of them the game lacks),
# and whether they number that mesh's own faces and vertices. Plain Python.

object_name = None
findings = []
textures = []  # tovrek_model.TextureUse records, in order of first use
unknown = set()  # the names of those textures that the game has no texture of
selectable = False


def keep(name, found, used, can_select, lacking=()):
    """Keeps the findings `found` and the textures `used` of the object called
    `name`; `lacking` names the textures the game has none of."""
    global object_name, findings, textures, selectable, unknown
    object_name, findings, textures, selectable, unknown = name, list(found), list(used), can_select, set(lacking)


def findings_on(obj):
    """The findings kept for `obj`, or None when the last check was of another object."""
    return findings if obj is not None and obj.name == object_name else None
