/*
 * Maps a record straight to columns, with offsets that are the record's own and no kind rules. A
 * record of at least 123 bytes therefore has every field decoded without a test per field; in a
 * shorter one, a field that does not fit whole stays empty, as SpOpNo (bytes 99 to 103) does at
 * 100 bytes.
 */
#include "records/gb/layout_velkor.h"

namespace tallyscope {
namespace {

using enum Decoding;

// Low byte first: InTrk bytes 2C 01 read as 300. The six multi-byte integers and times below share
// it.
constexpr Order kMachine = Order::Little;

// Every byte of the record is shown by exactly one field.
constexpr Field kVelkorFields[] = {
    {"RecType   ", 0, 1, Hex0x},
    {"PartRecID ", 1, 1, Decimal},
    {"OpProp    ", 2, 1, Decimal},
    {"OpNo      ", 3, 20, BcdLowFirstF},
    {"TpProp    ", 23, 1, Decimal},
    {"TpNo      ", 24, 20, BcdLowFirstF},
    Field{"StartTime ", 44, 4, Time1994}.in(kMachine),
    {"StartTicks", 48, 1, Decimal},
    {"ServiceCat", 49, 1, Decimal},
    Field{"EndTime   ", 50, 4, Time1994}.in(kMachine),
    {"EndTicks  ", 54, 1, Decimal},
    {"EndReason ", 55, 1, Decimal},
    {"OpType    ", 56, 1, Decimal},
    {"Flag      ", 57, 1, Decimal},
    Field{"InTrk     ", 58, 2, Decimal}.in(kMachine),
    Field{"OutTrk    ", 60, 2, Decimal}.in(kMachine),
    {"SS        ", 62, 7, HexBytes0x},
    {"ChargeID  ", 69, 1, Decimal},
    {"LinkProp  ", 70, 1, Decimal},
    {"LinkNo    ", 71, 20, BcdLowFirstF},
    Field{"Fee       ", 91, 4, Decimal}.in(kMachine),
    {"BearerSvc ", 95, 1, Decimal},
    {"TeleSvc   ", 96, 1, Decimal},
    {"UUS1      ", 97, 1, Decimal},
    {"UUS3      ", 98, 1, Decimal},
    {"SpOpNo    ", 99, 5, BcdLowFirstF},
    {"SpTpNo    ", 104, 5, BcdLowFirstF},
    Field{"CtxNo     ", 109, 2, Decimal}.in(kMachine),
    {"BilledProp", 111, 1, Decimal},
    {"BilledNo  ", 112, 11, BcdLowFirstF},
};

}  // namespace

const Layout& TitleTableVELKOR() {
    // The last field ends at 112 + 11 = 123, the full record length.
    static const Layout layout{"TitleTableVELKOR", {kVelkorFields}};
    return layout;
}

}  // namespace tallyscope
