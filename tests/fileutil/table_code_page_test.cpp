// Address files in other code pages, made by python3-dbf: the record display shows their
// accented names right, an added entry is written in the table's code page (python3-dbf reads
// it with its own codec, no error, and a letter the code page lacks is replaced, never written
// as a byte of another code page), and optimize, backup and reload keep the language driver.
#include <gtest/gtest.h>

#include <filesystem>

#include "fileutil/backup_reload.h"
#include "fileutil/export_import.h"
#include "fileutil/fileutil_fixture.h"
#include "fileutil/optimize.h"
#include "records/entry_form.h"
#include "records/maintenance.h"
#include "support/case_names.h"

namespace plova::testing {
namespace {

struct CodePageCase {
  const char* name;
  const char* codec;  // python3-dbf's name of the code page
  uint8_t driver;     // the language driver byte the table carries
  const char* cross;  // what python3-dbf reads for a typed double-line cross (code 206)
  friend void PrintTo(const CodePageCase& c, std::ostream* out) { *out << c.name; }
};

class TableCodePage : public FileUtilTest, public ::testing::WithParamInterface<CodePageCase> {
 protected:
  std::string python_dbf(const std::string& script, const std::string& file = "PLOVAFIL.DBF") {
    const CommandResult r =
        run_command("cd " + shell_quote(h.path("")) + " && /usr/bin/python3 -c " +
                    shell_quote("import dbf\npath = '" + file + "'\n" + script) + " 2>&1");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }
  // The live records as python3-dbf reads them with the code page of the table's driver.
  std::string read_back(const std::string& file) {
    return python_dbf(
        "t = dbf.Table(path)\n"
        "t.open(dbf.READ_ONLY)\n"
        "for r in t:\n"
        "    if not dbf.is_deleted(r): print(r.lastname.strip() + '|' + r.firstname.strip())\n",
        file);
  }
  static std::string driver_byte(const std::string& path) {
    return std::to_string(static_cast<unsigned char>(read_file(path).at(29)));
  }
};

TEST_P(TableCodePage, AccentsShowRightAndEveryWriteKeepsTheTablesCodePage) {
  const CodePageCase& c = GetParam();
  std::string layout;
  for (const rt::FieldSpec& f : address_fields()) {
    layout += (layout.empty() ? "" : "; ") + f.name + " C(" + std::to_string(f.length) + ")";
  }
  python_dbf("t = dbf.Table('DATA/PLOVAFIL.DBF', '" + layout + "', dbf_type='db3', codepage='" +
             c.codec +
             "')\n"
             "t.open(dbf.READ_WRITE)\n"
             "for last, first in [('Lefèvre', 'Hélène'), ('Müller', 'Jürgen'), ('Côté', 'Zoë'),\n"
             "                    ('Gone', 'Away')]:\n"
             "    t.append({'lastname': last, 'firstname': first})\n"
             "dbf.delete(t[3])\n"
             "t.close()\n");
  if (static_cast<unsigned char>(read_file(dbf()).at(29)) != c.driver) {
    corrupt(dbf(), 29, std::string(1, static_cast<char>(c.driver)));
  }
  {
    auto t = rt::Table::open(dbf());
    ASSERT_TRUE(t) << t.message();
    ASSERT_TRUE(t->index_on(kAddressKey, ntx()));
  }
  ASSERT_EQ(count_active_records(h.app), "");

  // The record display, on the first entry in name order.
  ASSERT_EQ(open_address_file(h.app, true), "");
  h.app.vars.BOOKER = " ";
  ADSHWSCR(h.app, false);
  EXPECT_EQ(h.text(7, 11, 6), "C\x93t\x82  ");
  EXPECT_EQ(h.text(7, 49, 4), "Zo\x89 ");
  ASSERT_TRUE(h.rt.table->skip(1));
  ADSHWSCR(h.app, false);
  EXPECT_EQ(h.text(7, 11, 8), "Lef\x8Avre ");
  EXPECT_EQ(h.text(7, 49, 7), "H\x82l\x8Ane ");

  // An entry typed on the form: Ångström, and a name with a double-line cross.
  answer({[&] { type("\r\x8Fngstr\x94m\r\x8Fsa\r\r\x03"); }, [&] { type("Y"); }, [&] { type("A"); },
          [&] { type("\rBox\xCE\rAl\r\r\x03"); }, [&] { type("Y"); }, [&] { type("Q"); }});
  ADD_REC(h.app);
  EXPECT_TRUE(all_steps_taken());
  h.rt.close_all();
  const std::string expected =
      "Lefèvre|Hélène\nMüller|Jürgen\nCôté|Zoë\nÅngström|Åsa\nBox" + std::string(c.cross) + "|Al\n";
  const std::string driver = driver_byte(dbf());
  EXPECT_EQ(driver, std::to_string(c.driver));
  EXPECT_EQ(read_back("DATA/PLOVAFIL.DBF"), expected);

  // Optimize (name order), backup and reload keep the byte and every letter.
  answer({[&] { type("Y"); }, [&] { type("P"); }, [&] { type(" "); }});
  ADOPTMZ(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(driver_byte(dbf()), driver) << "optimize";
  const std::string in_name_order =
      "Box" + std::string(c.cross) + "|Al\nCôté|Zoë\nLefèvre|Hélène\nMüller|Jürgen\nÅngström|Åsa\n";
  EXPECT_EQ(read_back("DATA/PLOVAFIL.DBF"), in_name_order);

  std::filesystem::create_directory(h.path("BACKUP"));
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] { type(" "); }});
  ADBKUP(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(driver_byte(h.path("BACKUP/PLOVAFIL.HLD")), driver) << "backup";

  std::filesystem::remove(dbf());
  answer({[&] { type("Y"); }, [&] { type_path("C:\\BACKUP\\"); }, [&] { type("Y"); },
          [&] { type(" "); }});
  ADLOAD(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(driver_byte(dbf()), driver) << "reload";
  EXPECT_EQ(read_back("DATA/PLOVAFIL.DBF"), in_name_order);

  // The export is code page 437 whatever the table's.
  answer({[&] { type("Y"); }, [&] { type_path("C:\\"); }, [&] { type("Y"); }, [&] { type(" "); }});
  ADEXPTXT(h.app);
  ASSERT_TRUE(all_steps_taken());
  EXPECT_EQ(read_file(h.path("PLOVAFIL.TXT")).substr(191, 4), "C\x93t\x82");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TableCodePage,
                         ::testing::Values(CodePageCase{"CodePage437", "cp437", 0x01, "╬"},
                                           CodePageCase{"CodePage850", "cp850", 0x02, "╬"},
                                           CodePageCase{"Windows1252", "cp1252", 0x03, "?"},
                                           CodePageCase{"Windows1252Ansi", "cp1252", 0x57, "?"}),
                         NameFromLabel());

}  // namespace
}  // namespace plova::testing
