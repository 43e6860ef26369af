// The stock a label or card run is laid out on when it is printed to a PDF (or a CUPS queue
// that takes PDF): the product named in the settings file of our own (PLOVAFIL.INI beside
// PLOVAFIL.MEM), section [labels], key "stock" for mailing labels and "cards" for Rolodex
// cards, found among gLabels' templates; continuous stock, as on a tractor-fed printer, when
// the key is not set, is "continuous", or names no template. The printer bytes stay the same
// whatever the stock.
#pragma once

#include <string_view>

#include "app/app.h"

namespace plova {

inline constexpr std::string_view kLabelStockKey = "stock";
inline constexpr std::string_view kCardStockKey = "cards";

// Tells the printout which stock to lay the run out on (key: kLabelStockKey or kCardStockKey).
// When the printout goes to a PDF and the product named cannot be used, the error report says
// why first, and the run goes on continuous stock.
void choose_label_stock(App& app, std::string_view key);

}  // namespace plova
