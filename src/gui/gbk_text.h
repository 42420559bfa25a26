// Cell texts are GBK bytes; the widgets show Unicode.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace tallyscope::gui {

// Decodes GBK bytes; each byte or pair that is no character of the GBK table (a lone lead
// byte, 0x80, 0xFF, a pair such as A1 40) becomes one U+FFFD, as the XML writer writes "?".
QString fromGbk(std::string_view bytes);

// The same through iconv, an independent reading of the same table.
QString fromGbkWithIconv(std::string_view bytes);

// Text typed by the user as the GBK bytes cells hold, to compare with them; a character that
// GBK lacks becomes "?", which no such cell holds either.
std::string toGbk(const QString& text);

}  // namespace tallyscope::gui
