// Records whose every role is read straight from its bytes (the GB block records: packed-digit
// times, durations and fees, numbers and codes in packed digits, hex and decimal) are read
// through a list of steps made once per layout, without the per-column choices of the long way.
#include "calls/call_extractor.h"

#include <algorithm>

#include "calls/field_text.h"

namespace tallyscope {
namespace {

bool has(CallRoleSet set, CallRole role) {
    return (set & roleBit(role)) != 0;
}

// The roles of texts, in the order the long way reads them.
constexpr std::pair<CallRole, std::string Call::*> kTextRoles[] = {
    {CallRole::Calling, &Call::calling}, {CallRole::Called, &Call::called},
    {CallRole::Dialled, &Call::dialled}, {CallRole::Connected, &Call::connected},
    {CallRole::TrunkIn, &Call::trunkIn}, {CallRole::TrunkOut, &Call::trunkOut},
    {CallRole::Cause, &Call::cause},     {CallRole::Sequence, &Call::sequence},
    {CallRole::CallId, &Call::callId},
};

}  // namespace

// Turns the wanted roles into steps for one layout. It gives up at the first role the steps cannot
// read and returns a plan whose `direct` is still false; such a plan may hold some steps already,
// so a caller must check `direct` before using it.
CallExtractor::Steps CallExtractor::planSteps(const Layout& layout) const {
    Steps plan{&layout, false, {}, {}};
    const auto fields = layout.fields();
    auto add = [&](const RoleColumn& c, Step::What what) {
        const Field& field = fields[c.column];
        // One past the field's last byte. The largest of these becomes `needed`, the number of
        // bytes the steps reach into.
        const std::uint32_t end = std::uint32_t{field.offset} + field.size;
        plan.steps.push_back(
            {what, c.role->role, c.column, &field, field.offset, end, c.unit, nullptr, nullptr});
        plan.needed = std::max(plan.needed, end);
        // Points into the vector of steps, so it holds only until the next step is added; the text
        // roles below use it at once.
        return &plan.steps.back();
    };
    // Tells whether readSteps can take the column as whole packed bytes. A time has 6 bytes, with
    // one for the year, or 7, with two. A count has at most 8, which fits the 8 values readSteps
    // keeps, and its 16 digits fit 64 bits.
    auto packed = [&](const RoleColumn& c, bool time) {
        if (c.column >= fields.size() || !c.packedDigits || c.part != RolePart::Whole) {
            return false;
        }
        const Field& field = fields[c.column];
        return field.decoding == Decoding::HexBytes &&
               (time ? field.size == 6 || field.size == 7 : field.size <= 8);
    };
    // In the order the long way reads them, so problems are named in the same order.
    for (const CallRole role : {CallRole::Start, CallRole::End, CallRole::Duration}) {
        const auto& columns = columns_[static_cast<std::size_t>(role)];
        if (!has(wanted_, role) || columns.empty()) {
            continue;
        }
        const bool time = role != CallRole::Duration;
        // Times and durations spread over several columns need the adding up of parts that only
        // the long way does.
        if (columns.size() != 1 || !packed(columns.front(), time)) {
            return plan;
        }
        add(columns.front(), time ? Step::What::Time : Step::What::Count);
    }
    // There is no kind of step for this role, so wanting it with a column sends the whole layout
    // the long way.
    if (has(wanted_, CallRole::Answered) &&
        !columns_[static_cast<std::size_t>(CallRole::Answered)].empty()) {
        return plan;
    }
    if (const auto& fee = columns_[static_cast<std::size_t>(CallRole::Fee)];
        has(wanted_, CallRole::Fee) && !fee.empty()) {
        // Only the first column counts, as in readFee.
        if (!packed(fee.front(), false)) {
            return plan;
        }
        add(fee.front(), Step::What::Count);
    }
    for (const auto& [role, text] : kTextRoles) {
        const auto& columns = columns_[static_cast<std::size_t>(role)];
        if (columns.empty() || columns.front().column >= fields.size()) {
            plan.unwritten.push_back(text);  // an empty text
            continue;
        }
        const RoleColumn& c = columns.front();
        // Free text gets no writer because it must be converted from GBK, and one such column
        // makes the plan unusable.
        const FieldTextWriter write = c.freeText ? nullptr : fieldTextWriter(fields[c.column]);
        if (!write) {
            return plan;
        }
        Step* step = add(c, Step::What::Text);
        step->write = write;
        step->text = text;
    }
    // Set only here, after each role has either a step or nothing to read.
    plan.direct = true;
    return plan;
}

// Gives the steps for records of this kind with positions in the record itself, so it need not be
// laid out first. The kind is the high half of the first byte: 0xA5 uses slot 10. The plan is made
// from the first record of a kind and kept. Null means the kind cannot be read this way. The
// record must have at least one byte.
const CallExtractor::Steps* CallExtractor::kindSteps(Bytes record) {
    const std::uint8_t first = record[0];
    const std::size_t slot = first >> 4;
    if (!kindPlanned_[slot]) {
        // Set before the attempt, so a failure is remembered too: the slot stays empty and later
        // records of the kind get null without planning again.
        kindPlanned_[slot] = true;
        std::array<std::uint8_t, BlockFormat::kAreaRoom> area{};
        const auto laid = entry_->blocks->layOutRecord(record, area);
        if (!laid || !laid->layout) {
            return nullptr;
        }
        // A copy, since the positions are changed below while the plan kept in `steps_` must go on
        // describing the laid-out fields.
        Steps plan = stepsFor(*laid->layout);
        if (!plan.direct) {
            return nullptr;
        }
        const KindSet recordKind = kind(first & 0xF0);
        std::vector<Step> steps;
        // Counted anew, because the old value was for positions in the laid-out bytes.
        plan.needed = 0;
        for (Step step : plan.steps) {
            // Fields this kind does not have are dropped here. Only texts need noting for
            // clearing, as readSteps resets the times, duration and fee for each record.
            if (!(step.field->kinds & recordKind)) {
                if (step.what == Step::What::Text) {
                    plan.unwritten.push_back(step.text);  // not shown: empty
                }
                continue;
            }
            std::uint32_t offset = 0;
            std::uint32_t size = 0;
            if (!entry_->blocks->columnBytes(Bytes(&first, 1), step.column, offset, size)) {
                return nullptr;  // laid out from several places, or zero in the area
            }
            // From here the step reads the record's own bytes; the field is still used for its
            // size and decoding.
            step.at = offset;
            step.end = offset + size;
            plan.needed = std::max(plan.needed, step.end);
            steps.push_back(step);
        }
        plan.steps = std::move(steps);
        kindSteps_[slot] = std::move(plan);
    }
    return kindSteps_[slot] ? &*kindSteps_[slot] : nullptr;
}

// Finds the plan by the layout's address, not its content, so a layout must stay in place while
// its plan is in use. Plans that are not direct are kept as well, which saves trying them again.
const CallExtractor::Steps& CallExtractor::stepsFor(const Layout& layout) {
    for (const Steps& steps : steps_) {
        if (steps.layout == &layout) {
            return steps;
        }
    }
    steps_.push_back(planSteps(layout));
    return steps_.back();
}

// Fills the call from `fieldBytes`, the bytes the plan's positions count in. `record` is used only
// when a value does not read and the long way has to name the problem.
void CallExtractor::readSteps(const Steps& plan, Bytes fieldBytes, Bytes record,
                              const DecodeContext& context, Call& call) {
    // The texts the steps write keep their last record's text until written over, so one of
    // the same length is copied in place; the rest of the call starts empty.
    call.start.reset();
    call.end.reset();
    call.duration.reset();
    call.answered.reset();
    call.fee.reset();
    call.freeText = false;
    call.problems.clear();
    for (std::string Call::*text : plan.unwritten) {
        (call.*text).clear();
    }
    const std::uint8_t* const bytes = fieldBytes.data();
    const std::size_t size = fieldBytes.size();
    // The long way reads the laid-out record.
    auto layOut = [&] {
        if (!fieldsKnown_) {
            findFields(record);
        }
    };
    // With no bytes the kind is empty, so no step matches and the texts are cleared.
    const KindSet recordKind = size == 0 ? 0 : kind(bytes[0] & 0xF0);
    for (const Step& step : plan.steps) {
        const Field& field = *step.field;
        // A field that ends past the bytes at hand is treated as not shown, so a short record is
        // never read beyond its end.
        if (!(field.kinds & recordKind) || step.end > size) {
            if (step.what == Step::What::Text) {
                (call.*step.text).clear();
            }
            continue;  // not shown for this record: unset
        }
        const std::uint8_t* p = bytes + step.at;
        const std::size_t n = field.size;
        if (step.what == Step::What::Text) {
            field_text::write(field, p, context.networkOrder, call.*step.text);
            continue;
        }
        // One pass collects three facts: `any` stays 0 only if all bytes are 0, `all` stays 0xFF
        // only if all are 0xFF, and `wrong` is set by a byte without a packed value.
        unsigned any = 0;
        unsigned all = 0xFF;
        unsigned wrong = 0;
        std::uint8_t v[8];
        for (std::size_t i = 0; i < n; ++i) {
            any |= p[i];
            all &= p[i];
            v[i] = kPackedByteValues[p[i]];
            wrong |= v[i] == 0xFF;
        }
        // Must come before the look at `wrong`, or a field of filler would be reported as a
        // problem.
        if (all == 0xFF) {
            continue;  // filler
        }
        if (step.what == Step::What::Time) {
            // Zero bytes mean unset only for a time; for a duration or fee they are a real 0.
            if (any == 0) {
                continue;  // no time
            }
            std::optional<LocalSeconds>& out = step.role == CallRole::Start ? call.start : call.end;
            // Bytes 24 05 17 13 45 09 give the year 2000 + 24 = 2024; with 7 bytes, 20 24 gives 20
            // * 100 + 24, the same year. `t` then starts at the month, after one or two year
            // bytes.
            const std::int64_t year = n == 6 ? 2000 + v[0] : v[0] * 100 + v[1];
            const std::uint8_t* t = v + (n == 6 ? 1 : 2);
            LocalSeconds moment = 0;
            // `wrong` is looked at first, so the mark for a bad byte never reaches validMoment as
            // a month or an hour.
            if (!wrong && validMoment(year, t[0], t[1], t[2], t[3], t[4], year_, moment)) {
                out = moment;
            } else {
                layOut();
                readTime(step.role, record, context, call, out);  // names what is wrong
            }
            continue;
        }
        // The role is read again from the start by its long reader, which gives the same role its
        // value or its problem.
        if (wrong) {
            layOut();
            if (step.role == CallRole::Duration) {
                readDuration(record, context, call);
            } else {
                readFee(record, context, call);
            }
            continue;
        }
        // Each byte adds two decimal digits: 00 01 25 gives 0, then 1, then 125.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            value = value * 100 + v[i];
        }
        if (step.role == CallRole::Duration) {
            // Starts from 0 as the sum in readDuration does, so both ways give the same number.
            call.duration = 0.0 + static_cast<double>(value) * step.unit;
        } else {
            call.fee = static_cast<double>(value) * step.unit;
        }
    }
}

}  // namespace tallyscope
