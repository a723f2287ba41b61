# The add-on's one error: what stops one of its operators, said to the user
# as one error report. Plain Python.

import functools


class TovrekError(Exception):
    """Stops what the user asked for, with the words that say why."""


def reports_errors(execute):
    """An operator's execute that says a TovrekError as one error report and
    cancels, so that nothing else is said after it."""
    @functools.wraps(execute)
    def run(operator, context):
        try:
            return execute(operator, context)
        except TovrekError as e:
            operator.report({'ERROR'}, str(e))
            return {'CANCELLED'}
    return run
