# json_check.py FILE EXPR...: FILE is strict JSON (RFC 8259) in strict
# UTF-8, and each Python expression over the document d holds. Exits 0, or
# non-zero saying what does not.
import json, sys

def reject(constant):
    raise ValueError("not JSON: " + constant)

path, *expressions = sys.argv[1:]
try:
    d = json.loads(open(path, "rb").read().decode("utf-8"), parse_constant=reject)
except ValueError as error:
    sys.exit("not strict JSON: %s" % error)
failed = []
for expression in expressions:
    try:
        holds = eval(expression, {"d": d})
    except Exception as error:
        holds = False
        expression += " (%r)" % error
    if not holds:
        failed.append(expression)
if failed:
    sys.exit("does not hold: " + "; ".join(failed))
