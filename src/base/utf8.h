// Characters as UTF-8 text, the form the PDF's text and the terminal take them in.
#pragma once

#include <string>
#include <string_view>

namespace plova::rt {

std::string to_utf8(std::u32string_view text);

}  // namespace plova::rt
