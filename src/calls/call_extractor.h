// One record read as a call, through its type's roles: only the columns of the roles asked for
// are decoded, each into one reused buffer.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include "calls/call.h"
#include "calls/call_values.h"
#include "calls/direct_values.h"
#include "reader/catalogue.h"
#include "records/block_format.h"
#include "records/decode_context.h"
#include "records/row.h"

namespace tallyscope {

// The roles that a call's `roles` need decoded, with those they are derived from: an end from
// the start and duration, a duration from the start and end, answered from the duration.
CallRoleSet rolesToDecode(CallRoleSet roles);

// Not thread-safe: one per thread. The entry must outlive it.
class CallExtractor {
  public:
    CallExtractor(const CatalogueEntry& entry, CallRoleSet roles);

    const CatalogueEntry& entry() const { return *entry_; }
    // The roles the entry's layout gives a column to.
    CallRoleSet rolesGiven() const { return given_; }

    // Fills every value of `call` but file and record from the record's bytes; `call.entry`
    // is the entry's index.
    void read(Bytes record, const DecodeContext& context, Call& call);

  private:
    // A value read straight from the field's bytes where its decoding allows, without the
    // text that decoding would make.
    enum class Direct : std::uint8_t { None, Time2000, Time1994, AmaStart, Decimal, AmaDuration };

    struct RoleColumn {
        std::uint32_t column;
        RolePart part;
        double unit;
        const ColumnRole* role;
        const Field* field;  // set when `direct` reads it
        Direct direct;
        bool freeText;      // the field shows record bytes as they stand
        bool packedDigits;  // hex bytes that hold packed decimal digits: read from the bytes
    };

    // The column's bytes as packed digits into `digits` (one a nibble, 0 to 9); Other when a
    // nibble is no digit or the bytes are not at hand, for the text to be read (and named)
    // instead.
    PackedValue packedDigits(const RoleColumn& c, Bytes record, std::uint8_t* digits,
                             std::size_t& count) const;
    // Sets the layout and bytes the record's fields are read from, where there are such.
    void findFields(Bytes record);

    void chooseDirectRead(RoleColumn& c) const;
    // For a Direct column: the field's bytes, or an empty span when the record is too short.
    static Bytes fieldIn(const RoleColumn& c, Bytes record);
    // False when the column is no direct one; `read` says whether it gave parts.
    bool readDirectTime(const RoleColumn& c, Bytes record, const DecodeContext& context,
                        TimeParts& parts, std::optional<LocalSeconds>& out, bool& read) const;
    static double directCount(const RoleColumn& c, Bytes bytes, const DecodeContext& context);

    // One role read straight from its field's bytes, for records whose every role can be: a
    // whole packed-digit time, a packed-digit count, or a text written from digits or numbers.
    struct Step {
        enum class What : std::uint8_t { Time, Count, Text } what;
        CallRole role;
        std::uint32_t column;
        const Field* field;
        std::uint32_t at, end;  // the field's bytes among those read
        double unit;
        FieldTextWriter write;  // Text
        std::string Call::*text;
    };
    // The steps of one layout; `direct` is false when some role must be read the long way.
    struct Steps {
        const Layout* layout;
        bool direct;
        std::vector<Step> steps;
        std::vector<std::string Call::*> unwritten;  // the texts no step writes
        std::uint32_t needed = 0;                    // the bytes the steps read
    };
    Steps planSteps(const Layout& layout) const;
    const Steps& stepsFor(const Layout& layout);
    // Block records of a kind whose role fields all lie in the record as they stand are read
    // from the record, not laid out: the layout's steps at the fields' places in the record.
    // nullptr for a kind whose fields must be laid out.
    const Steps* kindSteps(Bytes record);
    // Reads `bytes` (the laid-out area, or the record itself) through the steps; a value whose
    // bytes hold something else than a value is read the long way, to name what is wrong.
    void readSteps(const Steps& steps, Bytes bytes, Bytes record, const DecodeContext& context,
                   Call& call);

    std::string_view decode(std::uint32_t column, Bytes record, const DecodeContext& context);
    void readTime(CallRole role, Bytes record, const DecodeContext& context, Call& call,
                  std::optional<LocalSeconds>& out);
    void readDuration(Bytes record, const DecodeContext& context, Call& call);
    void readAnswered(Bytes record, const DecodeContext& context, Call& call);
    void readFee(Bytes record, const DecodeContext& context, Call& call);
    void readText(CallRole role, Bytes record, const DecodeContext& context, Call& call,
                  std::string& out);
    void derive(Call& call);
    static void addProblem(Call& call, CallRole role, std::string_view why);

    const CatalogueEntry* entry_;
    CallRoleSet wanted_ = 0;
    CallRoleSet given_ = 0;
    std::vector<std::vector<RoleColumn>> columns_;  // by role
    CellText text_;
    std::string why_;
    // The table and bytes the record's fields are read from, as decodeField() reads them: the
    // record itself for fixed-size records, the laid-out area for block records whose format
    // lays them out (fieldLayout_ nullptr: a kind with no fields). Unknown for other formats.
    std::array<std::uint8_t, BlockFormat::kAreaRoom> area_{};
    const Layout* fieldLayout_ = nullptr;
    Bytes fieldBytes_;
    bool fieldsKnown_ = false;
    std::vector<Steps> steps_;  // by layout met
    YearDays year_;             // of the last time read through the steps
    // By the high nibble of a block record's first byte: its kind's steps, planned on first
    // meeting the kind (kindPlanned_).
    std::array<std::optional<Steps>, 16> kindSteps_{};
    std::array<bool, 16> kindPlanned_{};
    // Other block records: the role columns are decoded together, once a record, into blockRow_.
    std::vector<std::uint32_t> blockColumns_;
    std::vector<std::int32_t> blockCell_;  // by column: its cell in blockRow_, or -1
    Row blockRow_;
    bool blockRowRead_ = false;
};

}  // namespace tallyscope
