#include "gui/gbk_text.h"

#include <iconv.h>

#include <QStringDecoder>
#include <algorithm>
#include <vector>

namespace tallyscope::gui {
namespace {

bool isAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// True when the last byte is a lead byte whose trail byte is missing. Every byte that cannot
// start a pair (ASCII, 0x80, 0xFF) stands alone, so counting pairs from the start finds it.
bool endsInLoneLeadByte(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x81 && b <= 0xFE) {
            if (i + 1 == bytes.size()) {
                return true;
            }
            i += 2;
        } else {
            ++i;
        }
    }
    return false;
}

}  // namespace

QString fromGbk(std::string_view bytes) {
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // Stateless, so that a lone lead byte at the end of one cell cannot swallow the first byte
    // of the next.
    thread_local QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        return fromGbkWithIconv(bytes);
    }
    QString text =
        decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (endsInLoneLeadByte(bytes)) {
        text.append(QChar::ReplacementCharacter);  // a stateless decoder drops it silently
    }
    return text;
}

QString fromGbkWithIconv(std::string_view bytes) {
    iconv_t converter = ::iconv_open("UTF-16LE", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    QString text;
    std::vector<char> out(bytes.size() * 2 + 2);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        const std::size_t done = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        text.append(reinterpret_cast<const QChar*>(out.data()),
                    static_cast<qsizetype>((out.size() - outLeft) / 2));
        if (done == static_cast<std::size_t>(-1) && inLeft > 0) {
            // An invalid or cut-off sequence: one replacement character per bad byte.
            text.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(converter);
    return text;
}

}  // namespace tallyscope::gui
