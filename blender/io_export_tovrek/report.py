# The room check's last findings, kept for the Descent 3 Room panel to list
# and select: which object they are of, the room_check.Finding records
# themselves, and whether they number that mesh's own faces and vertices.
# Plain Python.

object_name = None
findings = []
selectable = False


def keep(name, found, can_select):
    """Keeps the findings `found` of the object called `name`."""
    global object_name, findings, selectable
    object_name, findings, selectable = name, list(found), can_select


def findings_on(obj):
    """The findings kept for `obj`, or None when the last check was of another object."""
    return findings if obj is not None and obj.name == object_name else None
