"""Prints a DBF file as python3-dbf (the strictest reader of the header) sees it: the code page
it takes from the language driver byte, the fields, then one line per record in file order, the
flag (L or D) and the hex of every field value encoded back to code page 437."""
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
print("CODEPAGE|" + table.codepage.name)
fields = []
for name in table.field_names:
    info = table.field_info(name)
    fields.append(f"{name}:{chr(info.field_type)}:{info.length}:{info.decimal}")
print("FIELDS|" + "|".join(fields))
for record in table:
    flag = "D" if dbf.is_deleted(record) else "L"
    print(flag + "|" + "|".join(value.encode("cp437").hex() for value in record))
table.close()
