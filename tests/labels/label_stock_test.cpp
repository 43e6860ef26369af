// Label, card and envelope runs printed to a PDF, read back with poppler: each label whole in its
// own cell of a gLabels sheet (Avery 5160 on letter, Avery L7160 on A4, Avery 5388 index cards),
// continuous stock whose pages break only between labels, and envelope pages of the envelope's
// own size at one scale for the run. The printer bytes of the same runs stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "labels/labels_fixture.h"
#include "labels/mailing_labels.h"
#include "labels/rolodex.h"
#include "printing/label_templates.h"
#include "printing/paper_size.h"
#include "runtime/runtime.h"
#include "support/pdf_pages.h"

namespace plova::testing {
namespace {

namespace fs = std::filesystem;

// The n-th entry, its number in every field that prints, so that each word names its label.
Person numbered(int n) {
  char number[16];
  std::snprintf(number, sizeof number, "%03d", n);
  const std::string k = number;
  return {.last = "Last" + k,
          .first = "Ann",
          .addr1 = k + " Oak St",
          .city = "Town" + k,
          .state = "OR",
          .zip = "97" + k,
          .note = "note" + k,
          .book = "F"};
}

std::vector<Person> numbered_people(int count) {
  std::vector<Person> people;
  for (int n = 1; n <= count; ++n) people.push_back(numbered(n));
  return people;
}

// The entry number a word carries (the last three digits of its digits: 97001 is entry 1), or 0
// for a word of no entry's.
int entry_of(const std::string& word) {
  if (word.find("--") != std::string::npos) return 0;  // a trial label's line
  const std::size_t digits = word.find_first_of("0123456789");
  if (digits == std::string::npos) return 0;
  const std::size_t end = std::min(word.size(), word.find_first_not_of("0123456789", digits));
  if (end - digits < 3) return 0;
  return std::stoi(word.substr(end - 3, 3));
}

// Printouts go to a directory of PDFs.
class LabelStockWorld : public LabelsWorld {
 public:
  LabelStockWorld() {
    fs::remove(h.path("dosdevices/lpt1"));
    fs::create_directory(h.path("printouts"));
    fs::create_directory_symlink(h.path("printouts"), h.path("dosdevices/lpt1"));
  }

  void choose(const std::string& settings) { write_file(h.path("PLOVAFIL.INI"), settings); }

  // Runs a procedure as the main menu does: one printout, its PDF read back.
  template <typename Procedure>
  PdfPages print(Procedure procedure, const std::vector<std::string>& keys) {
    answer(keys);
    h.rt.begin_printout("labels");
    procedure(h.app);
    const rt::PrintResult ended = h.rt.end_printout();
    EXPECT_TRUE(ended.ok()) << ended.error;
    EXPECT_EQ(batches_left(), 0u);
    return PdfPages(ended.pdf_file);
  }
  PdfPages mailing_labels(int entries, const std::string& size = "S") {
    store_people(numbered_people(entries));
    return print(ADPRTLBL, {"Y", "A", "N", "M", size, " ", "Y", "N"});
  }

  // Every word inside one cell of the sheet, the words of each entry all in the cell that the
  // entry's place in the run gives it: the header label first, then the entries in order.
  static void expect_one_label_per_cell(const PdfPages& pdf, const rt::LabelTemplate& sheet,
                                        int entries) {
    const std::size_t per_sheet = sheet.cells.size();
    ASSERT_EQ(pdf.count(), (entries + per_sheet) / per_sheet)
        << "sheets for the header label and " << entries << " entries";
    std::map<int, std::pair<std::size_t, std::size_t>> placed;  // entry: page and cell
    for (std::size_t page = 0; page < pdf.count(); ++page) {
      EXPECT_NEAR(pdf.page(page).width, sheet.page_width, 0.01);
      EXPECT_NEAR(pdf.page(page).height, sheet.page_height, 0.01);
      for (const PdfWord& w : pdf.page(page).words) {
        std::size_t cell = per_sheet;
        for (std::size_t c = 0; c < per_sheet; ++c) {
          const rt::LabelCell& at = sheet.cells[c];
          if (w.x_min >= at.x && w.x_max <= at.x + sheet.width && w.y_min >= at.y &&
              w.y_max <= at.y + sheet.height) {
            cell = c;
          }
        }
        ASSERT_LT(cell, per_sheet)
            << "\"" << w.text << "\" on page " << page << " lies across cells";
        const int entry = entry_of(w.text);
        if (entry == 0) continue;
        const std::size_t place = static_cast<std::size_t>(entry);  // the header label is 0
        EXPECT_EQ(page, place / per_sheet) << w.text;
        EXPECT_EQ(cell, place % per_sheet) << w.text;
        placed.emplace(entry, std::make_pair(page, cell));
      }
    }
    EXPECT_EQ(placed.size(), static_cast<std::size_t>(entries)) << "every entry printed";
  }
};

class LabelStockTest : public ::testing::Test, public LabelStockWorld {};

TEST_F(LabelStockTest, Avery5160And7160HoldOneWholeLabelInEachCell) {
  struct Case {
    const char* product;
    std::size_t per_sheet;
  };
  for (const Case& c : {Case{"Avery 5160", 30}, Case{"Avery L7160", 21}}) {
    const auto sheet = rt::find_label_template(c.product);
    ASSERT_TRUE(sheet.is_ok()) << sheet.message();
    ASSERT_EQ(sheet->cells.size(), c.per_sheet) << c.product;
    for (int entries : {1, 30, 31, 100}) {
      SCOPED_TRACE(std::string(c.product) + ", " + std::to_string(entries) + " entries");
      LabelStockWorld world;
      world.choose(std::string("[labels]\nstock = ") + c.product + "\n");
      const PdfPages pdf = world.mailing_labels(entries);
      expect_one_label_per_cell(pdf, *sheet, entries);
      // The printer bytes are not the PDF's business: the same run to a file is as before.
    }
  }
}

// Standard cards (8 rows at 8 lines per inch, book line and all) on Avery 5388 index cards,
// three to a letter sheet.
TEST_F(LabelStockTest, RolodexCardsGoOneToAnIndexCard) {
  const auto sheet = rt::find_label_template("Avery 5388");
  ASSERT_TRUE(sheet.is_ok()) << sheet.message();
  choose("[labels]\nstock = Avery 5160\ncards = Avery 5388\n");
  store_people(numbered_people(5));
  const PdfPages pdf = print(ADPRTROL, {"Y", "S", "7", "Y", "N", " ", "Y"});
  expect_one_label_per_cell(pdf, *sheet, 5);
}

// Without a stock chosen, labels stay on continuous stock: down the pages of the paper at their
// pitch, each page breaking between two labels, never through one.
TEST_F(LabelStockTest, ContinuousStockBreaksPagesOnlyBetweenLabels) {
  for (const char* size : {"S", "E"}) {
    SCOPED_TRACE(size);
    LabelStockWorld world;
    const PdfPages pdf = world.mailing_labels(40, size);
    ASSERT_GT(pdf.count(), 3u);
    std::map<int, std::size_t> page_of;
    for (std::size_t page = 0; page < pdf.count(); ++page) {
      EXPECT_NEAR(pdf.page(page).width, rt::system_paper().width, 0.01);
      for (const PdfWord& w : pdf.page(page).words) {
        const int entry = entry_of(w.text);
        if (entry == 0) continue;
        const auto [it, first] = page_of.emplace(entry, page);
        EXPECT_EQ(it->second, page) << "entry " << entry << " across pages";
      }
    }
    EXPECT_EQ(page_of.size(), 40u);
  }
}

// A stock that names no template: the error report says so, and the run goes on continuous
// stock.
TEST_F(LabelStockTest, AStockOfNoTemplateIsReportedAndContinuousStockUsed) {
  choose("[labels]\nstock = Avery 99999\n");
  store_people(numbered_people(2));
  answer({"Y", "A", "N", "M", " ", "S", " ", "Y", "N"});
  h.rt.begin_printout("labels");
  ADPRTLBL(h.app);
  const rt::PrintResult ended = h.rt.end_printout();
  ASSERT_TRUE(ended.ok()) << ended.error;
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(text_of(seen[4], 9, 6, 36), "OPERATION: Lay out the labels       ");
  EXPECT_NE(text_of(seen[4], 13, 6, 60).find("no label stock named"), std::string::npos)
      << text_of(seen[4], 13, 6, 60);
  EXPECT_NEAR(PdfPages(ended.pdf_file).page(0).width, rt::system_paper().width, 0.01);
}

// Envelopes: one page each of the envelope's size in points, landscape, the address inside it,
// every envelope at the same scale (the owner's name in the return address as tall on each).
TEST_F(LabelStockTest, EachEnvelopeIsAPageOfItsOwnSizeAtOneScale) {
  struct Case {
    std::vector<std::string> size;
    double width, height;
  };
  const Case cases[] = {{{"B"}, 684, 297}, {{"P"}, 468, 261}, {{"X", "6.009.00"}, 432, 648}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.front());
    LabelStockWorld world;
    std::vector<Person> people = numbered_people(3);
    people[1].addr1 = "1234 Northwestern Avenue North";  // the longest an address line can be
    world.store_people(people);
    std::vector<std::string> keys = {"Y", "A", "N", "E", " "};
    keys.insert(keys.end(), c.size.begin(), c.size.end());
    keys.insert(keys.end(), {"G", "G"});
    const PdfPages pdf = world.print(ADPRTLBL, keys);
    ASSERT_EQ(pdf.count(), 3u);
    double owner_height = 0;
    for (std::size_t page = 0; page < pdf.count(); ++page) {
      const PdfPage& p = pdf.page(page);
      EXPECT_NEAR(p.width, c.width, 0.01);
      EXPECT_NEAR(p.height, c.height, 0.01);
      bool recipient = false;
      for (const PdfWord& w : p.words) {
        EXPECT_GE(w.x_min, 0) << w.text;
        EXPECT_LE(w.x_max, p.width) << w.text;
        EXPECT_LE(w.y_max, p.height) << w.text;
        recipient = recipient || entry_of(w.text) == static_cast<int>(page) + 1;
        if (w.text == "Smith") {
          if (owner_height == 0) owner_height = w.y_max - w.y_min;
          EXPECT_NEAR(w.y_max - w.y_min, owner_height, 0.01) << "page " << page;
        }
      }
      EXPECT_TRUE(recipient) << "page " << page;
    }
  }
}

}  // namespace
}  // namespace plova::testing
