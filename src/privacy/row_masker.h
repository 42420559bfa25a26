// Masking cell texts: keep:N and keep-last:N star the other characters, hmac writes a keyed
// pseudonym, ff1 enciphers the digits in place, drop empties the cell. Applied to decoded text
// only, never to a record's bytes.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/mask_key.h"
#include "privacy/mask_plan.h"
#include "records/row.h"

namespace tallyscope {

class Ff1;
class HmacSha256;

// A cell masking cannot take (ff1 on more digits than it holds).
class MaskError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// How keep counts characters: GBK (the records' own text) or UTF-8.
enum class MaskedEncoding { Gbk, Utf8 };

// Everything a masking run needs, shared read-only by its threads.
struct Masking {
    MaskPlan plan;
    std::optional<MaskKey> key;  // set whenever plan.keyRule is
    std::string tweak;           // ff1's tweak, as bytes
};

// Masks cells by a Masking's plan. It keeps cipher state: one per thread.
class RowMasker {
  public:
    explicit RowMasker(const Masking& masking, MaskedEncoding encoding = MaskedEncoding::Gbk);
    ~RowMasker();
    RowMasker(const RowMasker&) = delete;
    RowMasker& operator=(const RowMasker&) = delete;

    // Masks the plan's columns of each row in place; ff1 cells of all the rows are enciphered
    // together, which is faster than row by row. Throws MaskError.
    void mask(std::span<Row* const> rows);
    void mask(Row& row) {
        Row* one = &row;
        mask({&one, 1});
    }
    // The masked text of one cell of `column`; the text as it is when the plan leaves the
    // column alone. Throws MaskError.
    std::string maskCell(std::size_t column, std::string_view text);
    bool masks(std::size_t column) const {
        return column < masking_.plan.methods.size() && masking_.plan.methods[column].has_value();
    }

    // Reverses ff1 on the digits of `text` in place (unmask).
    void unmaskDigits(std::span<char> text, std::string_view column);

  private:
    // Writes the masked text of a method other than ff1 to `out`.
    void maskWhole(const MaskMethod& method, std::string_view text, std::string& out) const;
    // Gathers the digits of `text` for ff1; false when there are fewer than two.
    bool gatherDigits(std::span<char> text, std::string_view column);
    void runFf1(bool decrypting);
    // Notes the cells of `row` whose length changes, keep stars the others in place and the
    // digits of ff1 cells are gathered.
    void planRow(Row& row);
    // Writes the noted changes of `row`, the ones from `first` on.
    void applyRow(Row& row, std::size_t first, std::size_t end);

    // A masked column and its method, in the plan's order.
    struct Step {
        std::uint32_t column;
        MaskMethod method;
    };
    // Where the new text of a changed cell comes from.
    enum class Source : std::uint8_t { Empty, Pseudonym, Replacement };
    struct Change {
        std::uint32_t column;
        Source source;
        std::uint32_t index;  // of the pseudonym or replacement
    };

    const Masking& masking_;
    MaskedEncoding encoding_;
    std::vector<Step> steps_;
    std::unique_ptr<HmacSha256> hmac_;
    std::unique_ptr<Ff1> ff1_;
    // The changes of length of the current rows, and what they need: the messages whose
    // pseudonyms are written, the texts of keep on text of several bytes a character.
    std::vector<Change> changes_;
    std::vector<std::size_t> rowChanges_;  // where each row's changes end
    std::vector<std::string_view> messages_;
    std::vector<std::array<std::uint8_t, 32>> digests_;
    std::vector<char> pseudonyms_;
    std::vector<std::string> replacements_;
    std::size_t replacementsUsed_ = 0;
    std::vector<std::uint32_t> changed_;
    std::vector<std::string_view> newTexts_;
    // ff1's strings of the current rows: their numerals and the cell texts they came from.
    std::vector<std::uint8_t> numerals_;
    std::size_t numeralsUsed_ = 0;
    std::vector<std::size_t> starts_;
    std::vector<std::span<char>> texts_;
    std::vector<std::span<std::uint8_t>> lanes_;
};

}  // namespace tallyscope
