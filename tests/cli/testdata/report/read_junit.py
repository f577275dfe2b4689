# Reads a JUnit report the way CI servers do and prints what they would
# show: the totals, then each suite and each case with its outcome.
import sys

from junitparser import JUnitXml

xml = JUnitXml.fromfile(sys.argv[1])
print(f"total tests={xml.tests} failures={xml.failures} errors={xml.errors} skipped={xml.skipped}")
for suite in xml:
    print(f"suite {suite.name} tests={suite.tests} failures={suite.failures} errors={suite.errors} skipped={suite.skipped}")
    for case in suite:
        outcome = "passed"
        for r in case.result:
            outcome = f"{type(r).__name__.lower()} type={r.type} message={r.message!r}"
        print(f"  case {case.name} class={case.classname} {outcome}")
        if case.system_out:
            print(f"    out {case.system_out!r}")
