#include "gui/gbk_text.h"

#include <iconv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formatters/ascii.h"
#include "formatters/gbk.h"

namespace tallyscope::gui {
namespace {

// Splits the bytes by the core's GBK rule, the one the XML writer uses: runs of characters go
// to `decodeRun`, and each unit that is no character becomes one U+FFFD.
template <typename DecodeRun>
QString decodeGbk(std::string_view bytes, DecodeRun decodeRun) {
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    QString text;
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const GbkUnit unit = gbkUnitAt(p + i, bytes.size() - i);
        if (!unit.valid) {
            decodeRun(bytes.substr(runStart, i - runStart), text);
            text.append(QChar::ReplacementCharacter);
            runStart = i + unit.length;
        }
        i += unit.length;
    }
    decodeRun(bytes.substr(runStart), text);
    return text;
}

void appendWithIconv(std::string_view run, QString& text) {
    if (run.empty()) {
        return;
    }
    iconv_t converter = ::iconv_open("UTF-16LE", "GBK");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        text.append(QString::fromLatin1(run.data(), static_cast<qsizetype>(run.size())));
        return;
    }
    std::vector<char> out(run.size() * 2 + 2);
    char* in = const_cast<char*>(run.data());
    std::size_t inLeft = run.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    // The run holds only characters of iconv's GBK table, so this converts it whole.
    ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    text.append(reinterpret_cast<const QChar*>(out.data()),
                static_cast<qsizetype>((out.size() - outLeft) / 2));
    ::iconv_close(converter);
}

}  // namespace

QString fromGbk(std::string_view bytes) {
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    // The core's converter, so that the grid shows what the UTF-8 exports write.
    thread_local std::string utf8;
    utf8.clear();
    appendGbkAsUtf8(bytes, utf8);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString fromGbkWithIconv(std::string_view bytes) {
    return decodeGbk(bytes, appendWithIconv);
}

std::string toGbk(const QString& text) {
    std::string out;
    iconv_t converter = ::iconv_open("GBK", "UTF-8");
    const QByteArray utf8 = text.toUtf8();
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    }
    char* in = const_cast<char*>(utf8.constData());
    std::size_t inLeft = static_cast<std::size_t>(utf8.size());
    std::vector<char> buffer(inLeft * 2 + 4);
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t done = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer.data(), buffer.size() - outLeft);
        if (done == static_cast<std::size_t>(-1) && inLeft > 0) {
            // A character GBK lacks (or a broken sequence): one "?" for its UTF-8 bytes.
            out.push_back('?');
            do {
                ++in;
                --inLeft;
            } while (inLeft > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    ::iconv_close(converter);
    return out;
}

}  // namespace tallyscope::gui
