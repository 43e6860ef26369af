"""Prints a DBF file as dbfread sees it: one line per record, live then deleted records, each
line the flag (L or D) and the hex of every field value encoded back to code page 437."""
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp437")
print("FIELDS|" + "|".join(f"{f.name}:{f.type}:{f.length}" for f in table.fields))
for flag, records in (("L", table), ("D", table.deleted)):
    for record in records:
        print(flag + "|" + "|".join(value.encode("cp437").hex() for value in record.values()))
