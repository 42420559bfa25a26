// Cell texts are GBK bytes; the widgets show Unicode.
#pragma once

#include <QString>
#include <string_view>

namespace tallyscope::gui {

// Decodes GBK bytes; a byte pair that is not GBK (or a lone lead byte) becomes U+FFFD.
QString fromGbk(std::string_view bytes);

// The same through iconv, used when Qt's converter does not know GBK.
QString fromGbkWithIconv(std::string_view bytes);

}  // namespace tallyscope::gui
