// Address files made by other programs: a table short of an address field is refused when it is
// opened, naming the field; a table with fields of its own, in another order or wider, is used
// as it is and keeps them; a table with memo fields (made and read back by python3-dbf) keeps its
// memo file through optimize, and its backup is refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/file_dialogue.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/optimize.h"

namespace plova::testing {
namespace {

// A python3-dbf field list of the address fields, as "LASTNAME C(22); ..." .
std::string address_layout(const std::string& before, const std::string& after) {
  // The separator goes in only once the layout holds something, so an empty `before` leaves no
  // leading "; ". With "EMAIL C(40)" the result starts "EMAIL C(40); LASTNAME C(22); ".
  std::string layout = before;
  for (const rt::FieldSpec& f : address_fields()) {
    if (!layout.empty()) layout += "; ";
    layout += f.name + " C(" + std::to_string(f.length) + ")";
  }
  return after.empty() ? layout : layout + "; " + after;
}

// Tables are written by python3-dbf and then indexed by the program's own runtime, so each test
// starts from a foreign .DBF beside a native .NTX. The python3-dbf scripts also read results back,
// independently of the runtime under test.
class ForeignTable : public FileUtilTest {
 protected:
  // Runs python3-dbf on the address file of the data directory (bound as `path`).
  std::string python_dbf(const std::string& script) {
    // The script runs inside the data directory because it names the table by a relative path.
    // Standard error is merged into the output so that a Python traceback appears in the failure
    // message.
    const CommandResult r =
        run_command("cd " + shell_quote(data("")) + " && /usr/bin/python3 -c " +
                    shell_quote("import dbf\npath = 'PLOVAFIL.DBF'\n" + script) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }
  // A memo table holding the address fields and REMARKS: Smith and Doe live, Gone deleted.
  void make_memo_table() {
    // Stored order is Smith, Gone, Doe, which is not name order, and t[1] counts from zero, so
    // Gone is the one deleted. Smith's memo is 11 characters times 60, 660 in all, too long for a
    // single 512-byte memo block.
    python_dbf("t = dbf.Table(path, '" + address_layout("", "REMARKS M") +
               "', dbf_type='db3', codepage='cp437')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for last, memo in [('Smith', 'Smith memo ' * 60), ('Gone', 'gone memo'),\n"
               "                   ('Doe', 'Doe memo')]:\n"
               "    t.append({'lastname': last, 'remarks': memo})\n"
               "dbf.delete(t[1])\n"
               "t.close()\n");
    index_address_file_now();
  }
  // Must run after the table is written and before a utility is started: it builds the index from
  // the records present and then has the program count the active ones.
  void index_address_file_now() {
    auto t = rt::Table::open(dbf());
    ASSERT_TRUE(t) << t.message();
    ASSERT_TRUE(t->index_on(kAddressKey, ntx()));
    ASSERT_TRUE(t->close());
    ASSERT_EQ(count_active_records(h.app), "");
  }
};

TEST_F(ForeignTable, ATableShortOfAnAddressFieldIsRefusedAtOpenNamingIt) {
  struct Case {
    const char* label;
    std::vector<rt::FieldSpec> layout;
    std::string error;
  };
  const auto without = [](const std::string& name) {
    std::vector<rt::FieldSpec> fields;
    for (const rt::FieldSpec& f : address_fields()) {
      if (f.name != name) fields.push_back(f);
    }
    return fields;
  };
  // Relies on ZIP being the ninth address field; at another position this would overwrite a
  // different field and the expected message would no longer fit.
  std::vector<rt::FieldSpec> numeric_zip = address_fields();
  numeric_zip[8] = {"ZIP", 'N', 5, 0};
  std::vector<rt::FieldSpec> own_fields = {{"EMAIL", 'C', 40, 0}};
  // EMAIL takes position 0, so after the reversed copy the last address field, BOOK, lands at
  // position 1.
  for (auto it = address_fields().rbegin(); it != address_fields().rend(); ++it) {
    own_fields.push_back(*it);
  }
  own_fields[1].length = 40;  // BOOK, wider
  own_fields.push_back({"BALANCE", 'N', 10, 2});
  const Case cases[] = {
      {"no BOOK", without("BOOK"), "the table has no field BOOK"},
      {"no LASTNAME", without("LASTNAME"), "the table has no field LASTNAME"},
      {"ZIP a number", numeric_zip, "the field ZIP is of type N, not a character field (C)"},
      {"fields of its own, the order reversed, one wider", own_fields, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(rt::Table::create(dbf(), c.layout));
    EXPECT_EQ(open_address_file(h.app, false), c.error);
    // A refused table must not stay open: the runtime holds one exactly when no error is expected.
    EXPECT_EQ(h.rt.table.has_value(), c.error.empty());
    // The next case creates its table at the same path, so this one has to be closed first.
    h.rt.close_all();
  }
}

TEST_F(ForeignTable, TheScreenHeaderReportsTheMissingFieldBeforeAnyWork) {
  std::vector<rt::FieldSpec> fields = address_fields();
  fields.pop_back();  // BOOK
  ASSERT_TRUE(rt::Table::create(dbf(), fields));
  write_file(ntx(), "");
  // The script has to be set before the procedure runs, since its steps fire at key waits. It has
  // no step for a file name: the refusal is expected at the wait right after "Y".
  answer({[&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("Open the address file", 9, 9));
            EXPECT_TRUE(shows("the table has no field BOOK", 13, 15));
            type(" ");
          }});
  ADIMPTXT(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(h.rt.table.has_value());
}

TEST_F(ForeignTable, FieldsOfItsOwnOtherOrderAndWiderFieldsAreKeptThroughImportExportOptimize) {
  python_dbf("t = dbf.Table(path, '" + address_layout("EMAIL C(40)", "") +
             "', dbf_type='db3', codepage='cp437')\n"
             "t.open(dbf.READ_WRITE)\n"
             "t.append({'email': 'ann@example.org', 'lastname': 'Zorn', 'firstname': 'Ann'})\n"
             "t.close()\n");
  index_address_file_now();
  h.dir.write("IMPORT.TXT", "Abel,Bo\r\n");
  // Each utility gets its own script, and answer() restarts the step count, so the check after
  // each run covers that run alone. Import comes first so that optimize has an entry, Abel, stored
  // behind Zorn, to move to the front.
  answer({[&] { type("Y"); }, [&] { type_path("C:\\IMPORT.TXT"); }, [&] { type("Y"); },
          [&] { type(" "); }});
  ADIMPTXT(h.app);
  ASSERT_TRUE(all_steps_taken());
  answer({[&] { type("Y"); }, [&] { type("P"); }, [&] { type(" "); }});
  ADOPTMZ(h.app);
  ASSERT_TRUE(all_steps_taken());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\"); }, [&] { type("Y"); }, [&] { type(" "); }});
  ADEXPTXT(h.app);
  ASSERT_TRUE(all_steps_taken());

  // Seventeen values need sixteen bars: one after EMAIL, one between the names and fourteen after
  // the first name. Abel has no EMAIL, hence the two bars after "L".
  EXPECT_EQ(dbfread(dbf()),
            (std::vector<std::string>{"L||Abel|Bo" + std::string(14, '|'),
                                      "L|ann@example.org|Zorn|Ann" + std::string(14, '|')}));
  // The export holds the address fields in their own order, whatever the table's.
  const std::string exported = read_file(h.path("PLOVAFIL.TXT"));
  // Two records of 191 bytes and one closing byte. Zorn's, the second, starts at offset 191 with
  // LASTNAME padded to 22 characters, so EMAIL, first in the table, is not exported.
  ASSERT_EQ(exported.size(), 2u * 191 + 1);
  EXPECT_EQ(exported.substr(191, 36), "Zorn                  Ann           ");
}

TEST_F(ForeignTable, AMemoTableKeepsItsMemosThroughOptimize) {
  make_memo_table();
  // Taken before the run so the memo file can be compared byte for byte afterwards. Being
  // unchanged, it still holds Gone's text although that record is dropped, and the surviving
  // records' memo references stay valid.
  const std::string memo_file = read_file(data("PLOVAFIL.DBT"));
  answer({[&] { type("Y"); }, [&] { type("P"); },
          [&] {
            expect_at(12, 29, " OPTIMIZING COMPLETE! ");
            type(" ");
          }});
  ADOPTMZ(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(h.app.vars.NUM_RECS, 2);
  EXPECT_EQ(read_file(dbf()).at(0), '\x83') << "the header says the table has a memo file";
  EXPECT_EQ(read_file(data("PLOVAFIL.DBT")), memo_file);
  const std::string read = python_dbf(
      "t = dbf.Table(path)\n"
      "t.open(dbf.READ_ONLY)\n"
      "for r in t: print(r.lastname.strip(), len(r.remarks), r.remarks[:9], dbf.is_deleted(r))\n");
  // Doe now precedes Smith and Gone is absent. The lengths 8 and 660 show that both memos are read
  // whole, trailing blank included.
  EXPECT_EQ(read, "Doe 8 Doe memo False\nSmith 660 Smith mem False\n");
}

TEST_F(ForeignTable, TheBackupOfAMemoTableIsRefusedAndWritesNothing) {
  make_memo_table();
  answer({[&] { type("Y"); }, [&] { type_path("C:\\"); }, [&] { type("Y"); },
          [&] {
            EXPECT_TRUE(shows("Back up", 9, 9));
            EXPECT_TRUE(shows("C:\\PLOVAFIL.HLD", 11, 11));
            // The reason wraps at a blank.
            EXPECT_EQ(h.text(13, 17, 57),
                      "the address file has memo fields, which a backup cannot  ");
            // The first row's text is 55 characters; a blank and "hold;" would make 61, more than
            // the 57 of the row, so the word moves down here.
            EXPECT_EQ(h.text(14, 17, 57),
                      "hold; copy C:\\DATA\\PLOVAFIL.DBF with PLOVAFIL.DBT instead");
            type(" ");
          }});
  ADBKUP(h.app);
  EXPECT_TRUE(all_steps_taken());
  EXPECT_FALSE(std::filesystem::exists(h.path("PLOVAFIL.HLD")));
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path())) {
    EXPECT_NE(entry.path().filename().string().front(), '.') << "temporary file left behind";
  }
}

}  // namespace
}  // namespace plova::testing
