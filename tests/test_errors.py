"""The add-on's one error, and how an operator says it.

Plain Python: runs with python3 alone, no Blender.
"""
import unittest

from plain_addon import addon_module

errors = addon_module("errors")


class Operator:
    """Stands in for a Blender operator: keeps what it reports."""

    def __init__(self):
        self.reports = []

    def report(self, level, message):
        self.reports.append((level, message))


class ReportsErrors(unittest.TestCase):
    def test_a_refusal_is_one_error_report_and_cancels(self):
        @errors.reports_errors
        def execute(operator, context):
            raise errors.TovrekError("'Cube' has no faces")

        operator = Operator()
        self.assertEqual(execute(operator, None), {'CANCELLED'})
        self.assertEqual(operator.reports, [({'ERROR'}, "'Cube' has no faces")])

    def test_what_the_operator_does_otherwise_stands(self):
        @errors.reports_errors
        def execute(operator, context):
            operator.report({'INFO'}, "done with %s" % context)
            return {'FINISHED'}

        operator = Operator()
        self.assertEqual(execute(operator, "the room"), {'FINISHED'})
        self.assertEqual(operator.reports, [({'INFO'}, "done with the room")])
        self.assertEqual(execute.__name__, "execute")

    def test_other_exceptions_are_not_taken_for_refusals(self):
        @errors.reports_errors
        def execute(operator, context):
            raise KeyError("a fault in the add-on")

        operator = Operator()
        with self.assertRaises(KeyError):
            execute(operator, None)
        self.assertEqual(operator.reports, [])


if __name__ == "__main__":
    unittest.main()
