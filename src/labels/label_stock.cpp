#include "labels/label_stock.h"

#include <cctype>
#include <string>

#include "app/error_report.h"
#include "runtime/runtime.h"
#include "storage/companion_settings.h"

namespace plova {
namespace {

constexpr std::string_view kSection = "labels";
constexpr std::string_view kContinuous = "continuous";

bool names_continuous(std::string_view product) {
  if (product.size() != kContinuous.size()) return false;
  for (std::size_t i = 0; i < product.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(product[i])) != kContinuous[i]) return false;
  }
  return true;
}

struct ChosenStock {
  rt::PrintStock stock;
  std::string problem;  // why the named product could not be used, when it could not
};

ChosenStock stock_named(App& app, std::string_view key) {
  const std::string path =
      app.rt.paths.current_dir() + "/" + std::string(rt::kCompanionSettingsName);
  const auto settings = rt::CompanionSettings::load(path);
  if (!settings) return {rt::PrintStock::continuous_labels(), settings.message()};
  const std::string product = settings->get(kSection, key);
  if (product.empty() || names_continuous(product))
    return {rt::PrintStock::continuous_labels(), ""};
  auto sheet = rt::find_label_template(product);
  if (!sheet) return {rt::PrintStock::continuous_labels(), sheet.message()};
  return {rt::PrintStock::label_sheet(std::move(*sheet)), ""};
}

}  // namespace

void choose_label_stock(App& app, std::string_view key) {
  const rt::PrinterPort port = app.rt.printer_port();
  if (!port.writes_pdf() && port.output() != rt::PrinterPort::Output::kCups) return;
  ChosenStock chosen = stock_named(app, key);
  if (!chosen.problem.empty()) {
    show_error(app, "Lay out the labels", rt::kCompanionSettingsName, chosen.problem);
  }
  app.rt.set_print_stock(std::move(chosen.stock));
}

}  // namespace plova
