#!/usr/bin/env python3
"""Checks records against the evidence schema: check_records.py SCHEMA RECORD...

Prints one line for each record that does not match (its path, where and
why) and exits 1 when any does not; 0 when every one matches.
"""
import json
import sys

import jsonschema


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        validator = jsonschema.Draft202012Validator(json.load(f))
    failed = False
    for path in sys.argv[2:]:
        with open(path, encoding="utf-8") as f:
            record = json.load(f)
        errors = list(validator.iter_errors(record))
        if errors:
            failed = True
            # Among the kinds a oneOf tried, the likeliest says where the record goes wrong.
            best = jsonschema.exceptions.best_match(errors)
            where = "/".join(str(p) for p in best.absolute_path)
            print(f"{path}: {where or '(top)'}: {best.message[:300]}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
