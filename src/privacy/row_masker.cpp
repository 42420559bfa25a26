/*
 * Masks cells by a plan, in batches of rows or one at a time. For a batch, planRow stars what it
 * can in place, gathers ff1 digits and notes the cells whose length will change; then the ciphers
 * and hashes run over all rows at once; applyRow writes the noted changes last. Until then the
 * gathered spans and views point into the rows, so no cell may change its length earlier. The
 * gathering buffers are members shared by mask, maskCell and unmaskDigits, and each of these
 * clears them before use.
 */
#include "privacy/row_masker.h"

#include <algorithm>

#include "privacy/ff1.h"
#include "privacy/hmac_sha256.h"

namespace tallyscope {
namespace {

// Hex characters in a pseudonym, two for each of the digest's first 8 bytes. It is also the slot
// size in pseudonyms_, which mask writes and applyRow reads.
constexpr std::size_t kPseudonymDigits = 16;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The bytes of the character that starts at `at`.
std::size_t characterSize(std::string_view text, std::size_t at, MaskedEncoding encoding) {
    // The lead byte alone gives the size, so the walk must start on a character boundary: the
    // second byte of a GBK pair can look like a lead byte or like ASCII. In UTF-8 a stray
    // continuation byte counts as one character.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t size = 1;
    if (encoding == MaskedEncoding::Gbk) {
        size = lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    } else if (lead >= 0xC0) {
        size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    }
    // A character cut off by the end of the text takes what is left, so callers do not step past
    // it.
    return std::min(size, text.size() - at);
}

std::size_t characterCount(std::string_view text, MaskedEncoding encoding) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += characterSize(text, at, encoding)) {
        ++count;
    }
    return count;
}

// keep:N and keep-last:N on text of one byte a character (digits, as numbers nearly always
// are): the stars go over the bytes where they stand. False, and nothing done, for other text.
bool starInPlace(const MaskMethod& method, std::span<char> text) {
    // The OR of all bytes has its top bit set exactly when some byte has, which finds non-ASCII
    // text without a branch per byte.
    char high = 0;
    for (char c : text) {
        high |= c;
    }
    if (static_cast<unsigned char>(high) >= 0x80) {
        return false;
    }
    // On 11 digits, keep:4 stars indexes 4 to 10 and keep-last:4 stars 0 to 6. A count beyond the
    // length keeps the whole text.
    const std::size_t kept = std::min(method.count, text.size());
    const std::size_t first = method.kind == MaskMethodKind::Keep ? kept : 0;
    const std::size_t last = method.kind == MaskMethodKind::Keep ? text.size() : text.size() - kept;
    for (std::size_t i = first; i < last; ++i) {
        text[i] = '*';
    }
    return true;
}

void writePseudonym(const std::uint8_t* digest, char* out) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < kPseudonymDigits / 2; ++i) {
        out[2 * i] = kHex[digest[i] >> 4];
        out[2 * i + 1] = kHex[digest[i] & 15];
    }
}

}  // namespace

// The masker keeps a reference to `masking`, which must outlive it, and copies the plan's methods
// into steps_ now, so the plan has to be complete. Without a key hmac_ and ff1_ stay null, and the
// code that uses them does not check: a plan with hmac or ff1 needs a key.
RowMasker::RowMasker(const Masking& masking, MaskedEncoding encoding)
    : masking_(masking), encoding_(encoding) {
    for (const std::uint32_t column : masking.plan.columns) {
        steps_.push_back({column, *masking.plan.methods[column]});
    }
    if (masking.key) {
        hmac_ = std::make_unique<HmacSha256>(masking.key->bytes());
        const auto* tweak = reinterpret_cast<const std::uint8_t*>(masking.tweak.data());
        ff1_ = std::make_unique<Ff1>(masking.key->bytes(),
                                     std::span<const std::uint8_t>(tweak, masking.tweak.size()));
    }
}

// Defined here because the header only declares Ff1 and HmacSha256, and unique_ptr needs the whole
// types to delete them.
RowMasker::~RowMasker() = default;

void RowMasker::maskWhole(const MaskMethod& method, std::string_view text, std::string& out) const {
    out.clear();
    switch (method.kind) {
        case MaskMethodKind::Keep:
        case MaskMethodKind::KeepLast: {
            const std::size_t count = characterCount(text, encoding_);
            // Counts characters, not bytes. Each hidden character gives one star, so a two-byte
            // character shrinks to one byte and the result cannot go back in place. With
            // keep-last:2 on five characters, `first` is 3 and indexes 3 and 4 stay.
            const std::size_t kept = std::min(method.count, count);
            // The characters from `first` to `first + kept` stay; each other one becomes '*'.
            const std::size_t first = method.kind == MaskMethodKind::Keep ? 0 : count - kept;
            std::size_t index = 0;
            for (std::size_t at = 0; at < text.size(); ++index) {
                const std::size_t size = characterSize(text, at, encoding_);
                if (index >= first && index < first + kept) {
                    out.append(text.substr(at, size));
                } else {
                    out.push_back('*');
                }
                at += size;
            }
            break;
        }
        case MaskMethodKind::Hmac: {
            if (text.empty()) {
                break;  // an unset number stays unset
            }
            const HmacSha256::Digest digest = hmac_->digest(text);
            out.resize(kPseudonymDigits);
            writePseudonym(digest.data(), out.data());
            break;
        }
        // Drop is done once `out` is cleared. Ff1 does not come here: maskCell and planRow send it
        // to gatherDigits.
        case MaskMethodKind::Drop:
        case MaskMethodKind::Ff1:
            break;
    }
}

bool RowMasker::gatherDigits(std::span<char> text, std::string_view column) {
    const std::size_t start = numeralsUsed_;
    // The text's length is an upper bound for its digits, so the loop below needs no bounds check.
    if (numerals_.size() < start + text.size()) {
        numerals_.resize(2 * (start + text.size()));  // grows only: no fill per cell
    }
    std::uint8_t* const first = numerals_.data() + start;
    std::uint8_t* numeral = first;
    // Each character is stored, but the pointer moves on only after a digit, so the next character
    // overwrites anything else: "12-34" leaves 1, 2, 3, 4.
    for (char c : text) {
        *numeral = static_cast<std::uint8_t>(c - '0');
        numeral += isDigit(c);
    }
    const auto digits = static_cast<std::size_t>(numeral - first);
    // numeralsUsed_ has not moved yet, so the next cell reuses the space and this text stays
    // unchanged.
    if (digits < ff1_->minLength()) {
        // A lone digit has no second half to encipher with; it is no subscriber number.
        return false;
    }
    if (digits > ff1_->maxLength()) {
        throw MaskError("column " + std::string(column) + ": ff1 takes up to " +
                        std::to_string(ff1_->maxLength()) + " digits, a field holds " +
                        std::to_string(digits));
    }
    numeralsUsed_ += digits;
    // Kept as an index, not a pointer, because numerals_ may move when a later cell makes it grow.
    starts_.push_back(start);
    texts_.push_back(text);
    return true;
}

// Enciphers or deciphers all gathered strings in one call and writes the digits back. The strings
// lie end to end in numerals_, so each ends where the next starts and the last at numeralsUsed_:
// starts 0 and 11 with 22 used make two strings of 11.
void RowMasker::runFf1(bool decrypting) {
    lanes_.clear();
    for (std::size_t i = 0; i < starts_.size(); ++i) {
        const std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : numeralsUsed_;
        lanes_.emplace_back(numerals_.data() + starts_[i], end - starts_[i]);
    }
    if (decrypting) {
        ff1_->decryptAll(lanes_);
    } else {
        ff1_->encryptAll(lanes_);
    }
    // The digits go back where they came from; every other character stays in its place.
    for (std::size_t i = 0; i < texts_.size(); ++i) {
        const std::uint8_t* numeral = lanes_[i].data();
        const std::span<char> text = texts_[i];
        if (text.size() == lanes_[i].size()) {
            for (std::size_t at = 0; at < text.size(); ++at) {  // digits only, as numbers are
                text[at] = static_cast<char>('0' + numeral[at]);
            }
            continue;
        }
        // This test picks the same characters gatherDigits picked, in the same order, so the
        // numerals run out with the last digit.
        for (char& c : text) {
            if (isDigit(c)) {
                c = static_cast<char>('0' + *numeral++);
            }
        }
    }
    numeralsUsed_ = 0;
    starts_.clear();
    texts_.clear();
}

void RowMasker::planRow(Row& row) {
    for (const Step& step : steps_) {
        // Leaving the loop, not just skipping the step, relies on the plan listing its columns in
        // ascending order.
        if (step.column >= row.cellCount()) {
            break;
        }
        switch (step.method.kind) {
            case MaskMethodKind::Keep:
            case MaskMethodKind::KeepLast:
                if (!starInPlace(step.method, row.cellBytes(step.column))) {
                    // The strings stay allocated between runs, and replacementsUsed_ says how many
                    // belong to this one. The change notes an index because growing the vector can
                    // move the strings.
                    if (replacementsUsed_ == replacements_.size()) {
                        replacements_.emplace_back();
                    }
                    maskWhole(step.method, row.cell(step.column), replacements_[replacementsUsed_]);
                    changes_.push_back({step.column, Source::Replacement,
                                        static_cast<std::uint32_t>(replacementsUsed_++)});
                }
                break;
            case MaskMethodKind::Drop:
                if (!row.cell(step.column).empty()) {
                    changes_.push_back({step.column, Source::Empty, 0});
                }
                break;
            case MaskMethodKind::Hmac: {
                const std::string_view text = row.cell(step.column);
                if (!text.empty()) {  // an unset number stays unset
                    // The index is the message's position, which is also that of its digest and
                    // its pseudonym.
                    changes_.push_back({step.column, Source::Pseudonym,
                                        static_cast<std::uint32_t>(messages_.size())});
                    messages_.push_back(text);
                }
                break;
            }
            case MaskMethodKind::Ff1:
                // The result can be ignored: a cell with too few digits is not gathered and keeps
                // its text.
                gatherDigits(row.cellBytes(step.column), masking_.plan.titles[step.column]);
                break;
        }
    }
}

// Turns the row's changes into parallel lists of columns and texts and replaces them in one call.
// The texts are views into pseudonyms_ and replacements_, which must not change before that call
// returns.
void RowMasker::applyRow(Row& row, std::size_t first, std::size_t end) {
    if (first == end) {
        return;
    }
    changed_.clear();
    newTexts_.clear();
    for (std::size_t i = first; i < end; ++i) {
        const Change& change = changes_[i];
        changed_.push_back(change.column);
        switch (change.source) {
            case Source::Empty:
                newTexts_.emplace_back();
                break;
            case Source::Pseudonym:
                // Pseudonyms stand without separators: index 3 starts at character 48.
                newTexts_.emplace_back(pseudonyms_.data() + change.index * kPseudonymDigits,
                                       kPseudonymDigits);
                break;
            case Source::Replacement:
                newTexts_.emplace_back(replacements_[change.index]);
                break;
        }
    }
    row.replaceCells(changed_, newTexts_);
}

void RowMasker::mask(std::span<Row* const> rows) {
    // What a failed run before may have left.
    changes_.clear();
    rowChanges_.clear();
    messages_.clear();
    replacementsUsed_ = 0;
    numeralsUsed_ = 0;
    starts_.clear();
    texts_.clear();
    // First what keeps each cell's length, and what the others need; the texts the messages
    // point at stay where they are until the lengths change, at the end.
    for (Row* row : rows) {
        planRow(*row);
        // Stored even for a row without changes, to keep one entry per row. Ends of 2, 2 and 5
        // give the first row changes 0 and 1, the second none and the third 2 to 4.
        rowChanges_.push_back(changes_.size());
    }
    if (!starts_.empty()) {
        runFf1(false);
    }
    if (!messages_.empty()) {
        digests_.resize(messages_.size());
        hmac_->digestAll(messages_, digests_.data());
        pseudonyms_.resize(messages_.size() * kPseudonymDigits);
        for (std::size_t i = 0; i < messages_.size(); ++i) {
            writePseudonym(digests_[i].data(), pseudonyms_.data() + i * kPseudonymDigits);
        }
    }
    std::size_t first = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        applyRow(*rows[r], first, rowChanges_[r]);
        first = rowChanges_[r];
    }
}

std::string RowMasker::maskCell(std::size_t column, std::string_view text) {
    if (!masks(column)) {
        return std::string(text);
    }
    const MaskMethod& method = *masking_.plan.methods[column];
    if (method.kind != MaskMethodKind::Ff1) {
        std::string out;
        maskWhole(method, text, out);
        return out;
    }
    numeralsUsed_ = 0;
    starts_.clear();
    texts_.clear();
    // ff1 works in place, so it gets a copy. gatherDigits keeps a span into `out`, which must not
    // be resized before runFf1 has written back.
    std::string out(text);
    if (gatherDigits(out, masking_.plan.titles[column])) {
        runFf1(false);
    }
    return out;
}

// Gives the original digits only with the key and tweak they were masked with. A text with too few
// digits was left alone when masking and is left alone here too; `column` only names the place in
// an error.
void RowMasker::unmaskDigits(std::span<char> text, std::string_view column) {
    numeralsUsed_ = 0;
    starts_.clear();
    texts_.clear();
    if (gatherDigits(text, column)) {
        runFf1(true);
    }
}

}  // namespace tallyscope
