/*
 * Describes a 559-byte binary billing record as a table of fields, built from 36-byte number
 * groups, two trunk blocks and the runs written out here. The layout function lists the pieces in
 * record order and builds the result once, on its first call. Many titles are the same as in the
 * MID layout, but offsets and sometimes widths differ, so a run can't be taken over from one to
 * the other unchanged.
 */
#include "records/softswitch/layout_559.h"

#include <array>

#include "records/shared_runs.h"
#include "records/softswitch/trunk_block.h"

namespace tallyscope {
namespace {

using enum Decoding;

// The extra word wSSID puts dwBillID at 4, where the MID record has it at 2, and makes this head
// 12 bytes long instead of 10.
constexpr Field kRecordHead[] = {
    {"wBillVersion", 0, 2, Hex0x}, {"wSSID", 2, 2, Decimal},      {"dwBillID", 4, 4, Hex0x},
    {"bRecType", 8, 1, Decimal},   {"bPartRecID", 9, 1, Decimal}, {"wSeqNum", 10, 2, Decimal},
};

constexpr Field kAnswerToFlag[] = {
    {"tAnswerTime", 195, 5, Time2000Ms}, {"bServiceCat", 200, 1, CallType},
    {"tEndTime", 201, 5, Time2000Ms},    {"bEndReason", 206, 1, Decimal},
    {"bOpType", 207, 1, Decimal},        {"bFlag", 208, 1, ChargeFlags},
};

// The call direction has a whole byte of its own here, whereas the MID layout takes it from bits
// of the service-category byte.
constexpr Field kCallDirectToParty[] = {
    {"bCallDirect", 246, 1, Decimal},
    {"bCallType", 247, 1, Decimal},
    {"bCoding", 248, 1, Decimal},
    {"bCallParty", 249, 1, Decimal},
};

constexpr Field kFaxToCharge[] = {
    {"dwFaxPage", 287, 4, Decimal32},
    {"bSS", 291, 7, HexBytes0x},
    {"bChargeID", 298, 1, Decimal},
};

// Bytes 385 to 405 are split 4, 1 and 16, as the MID record splits its bytes 497 to 517, but under
// other titles: tAuthorityCode is the 16-byte part here and the 4-byte part there. The context
// numbers at 364 and 366 have no charge group or flag beside them.
constexpr Field kFeeToSpTp[] = {
    {"dwFee", 335, 4, Decimal32},
    {"dwCustomerID", 339, 4, Decimal32},
    {"dwCustLocationID", 343, 4, Decimal32},
    {"bAccountCodeType", 347, 1, Decimal},
    {"bAccountCode", 348, 10, BcdLowFirst},
    {"tAccessNumber", 358, 4, BcdLowFirst},
    {"tCarrierID", 362, 2, HexBytes0x},
    {"wOpCtxNo", 364, 2, Decimal},
    {"wTpCtxNo", 366, 2, Decimal},
    {"tIngressBytes", 368, 8, Int64},
    {"tEgressBytes", 376, 8, Int64},
    {"bAuthorityType", 384, 1, Decimal},
    {"Reserved5", 385, 4, BcdLowFirst},
    {"Reserved6", 389, 1, Decimal},
    {"tAuthorityCode", 390, 16, BcdLowFirst},
    {"wCarrierSelInfo", 406, 2, Decimal},
    {"bBearerSvc", 408, 1, Decimal},
    {"bTeleSvc", 409, 1, Decimal},
    {"bUSS1", 410, 1, Decimal},
    {"bUSS3", 411, 1, Decimal},
    {"tSpOpNo", 412, 5, BcdLowFirst},
    {"tSpTpNo", 417, 5, BcdLowFirst},
};

constexpr Field kTariff[] = {
    {"wChgRateKind", 530, 2, Decimal},       {"bChgModulatorType", 532, 1, Decimal},
    {"bChgModulatorVal", 533, 1, Decimal},   {"bInAttachFeeKind", 534, 1, Decimal},
    {"dwInAttachFeeVal", 535, 4, Decimal32}, {"bTransParam", 539, 20, HexBytes0xTrimmed},
};

constexpr std::array<Field, 1> single(Field field) {
    return {field};
}

}  // namespace

// Each number group takes 36 bytes, so those at 12, 48 and 84 lead up to the single byte at 120.
// The trunk blocks have 37 bytes each, 209 to 245 and 250 to 286, with the four call-direction
// bytes between them. The tariff run ends the record: 20 bytes from 539 reach 558.
const Layout& TitleTable559() {
    static const Layout layout{
        "TitleTable559",
        {
            kRecordHead,
            numberGroup(12, "bOpProp", "sdnOpNo", "OpNet", "OpLata"),
            numberGroup(48, "bOutpOpProp", "sdnOutpOpNo", "OutpOpNet", "OutpOpLata"),
            numberGroup(84, "bDialTpProp", "sdnDialTpNo", "DialTpNet", "DialTpLata"),
            single({"bDialTpPreLen", 120, 1, Bits8}),
            numberGroup(121, "bTpProp", "sdnTpNo", "TpNet", "TpLata"),
            single({"bTpNoPreLen", 157, 1, Decimal}),
            numberGroup(158, "bOutpTpProp", "sdnOutpTpNo", "OutpTpNet", "OutpTpLata"),
            single({"bOutpTpPreLen", 194, 1, Decimal}),
            kAnswerToFlag,
            trunkBlock(209, kIncomingTrunkTitles559),
            kCallDirectToParty,
            trunkBlock(250, kOutgoingTrunkTitles559),
            kFaxToCharge,
            numberGroup(299, "bLinkProp", "sdnLinkNo", "LinkNet", "LinkLata"),
            kFeeToSpTp,
            numberGroup(422, "bBillProp", "sdnBillNo", "BillNet", "BillLata"),
            numberGroup(458, "bTransNoProp", "sdnTransNo", "TransNet", "TransLata"),
            numberGroup(494, "bLocaNoProp", "sdnLocaNo", "LocaNet", "LocaLata"),
            kTariff,
        }};
    return layout;
}

}  // namespace tallyscope
