/*
 * Describes two fixed-size binary call records as tables of fields, each with a title, an absolute
 * byte offset, a width and a decoding. Each layout joins the runs written here with the head and
 * call-time runs from ama_runs.h, and is built once, when its function is first called. Widening a
 * field or moving a run means renumbering every field after it.
 */
#include "records/operator/layout_ama.h"

#include "records/operator/ama_runs.h"

namespace tallyscope {
namespace {

using enum Decoding;

constexpr Field kAmaRecordKind[] = {
    {"bDataRecType", 6, 1, Decimal},
    {"bCommChanlType", 7, 1, Decimal},
    {"bCallingSubNum", 8, 8, BcdHighFirst},
    {"bCalledSubNum", 16, 10, BcdHighFirst},
};

// Starts at 34 because bytes 26 to 33 are left to the call-time run, and ends with byte 63, the
// last of the record. The two times are spelled Field{...} because .with() needs an object to be
// called on, which a bare brace list is not.
constexpr Field kAmaChargeToEnd[] = {
    {"bChargeDataType", 34, 1, Decimal},
    {"wOutTermNum1", 35, 2, Decimal},
    {"wOutTermNum2", 37, 2, Decimal},
    {"wInTermNum1", 39, 2, Decimal},
    {"wInTermNum2", 41, 2, Decimal},
    {"bCallInd", 43, 1, Decimal},
    {"bAMAInd", 44, 1, Decimal},
    {"bLenInd", 45, 1, Decimal},
    {"bCallPartyCat", 46, 1, Decimal},
    {"wCallingSub", 47, 2, Decimal},
    {"wCalledSub", 49, 2, Decimal},
    {"bMeasureType", 51, 1, Decimal},
    Field{"bAnsTime", 52, 3}.with(threeDecimalsText),
    Field{"bRelTime", 55, 3}.with(threeDecimalsText),
    {"bAutoBillNumPrefix", 58, 4, HexBytes0x},
    {"bISUNInd", 62, 1, Decimal},
    {"bTransMedRequire", 63, 1, Decimal},
};

// The numbers start at 6, where the AMA record has its two type bytes, so the call times follow at
// 24 here instead of 26.
constexpr Field kCamaNumbers[] = {
    {"bCallingSubNum", 6, 8, BcdHighFirst},
    {"bIntTelNum", 14, 10, BcdHighFirst},
};

constexpr Field kCamaTrunkToEnd[] = {
    {"wTrkNum1", 32, 2, Decimal},       {"wTrkNum2", 34, 2, Decimal},
    {"bCallInd", 36, 1, Decimal},       {"wCallType", 37, 2, Decimal},
    {"bCallPartyCat", 39, 1, Decimal},  {"wInRouteNum", 40, 2, Decimal},
    {"wAddtRouteInfo", 42, 2, Decimal},
};

}  // namespace

const Layout& TitleTableAMA() {
    static const Layout layout{"TitleTableAMA",
                               {
                                   amaRecordHead("bRecTotalLen"),
                                   kAmaRecordKind,
                                   amaCallTimes(26),
                                   kAmaChargeToEnd,
                               }};
    return layout;
}

const Layout& TitleTableCAMA() {
    static const Layout layout{"TitleTableCAMA",
                               {
                                   amaRecordHead("bRecDescWord"),
                                   kCamaNumbers,
                                   amaCallTimes(24),
                                   kCamaTrunkToEnd,
                               }};
    return layout;
}

}  // namespace tallyscope
