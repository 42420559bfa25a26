/*
 * Describes a 762-byte binary billing record as one table of 174 fields. Shapes that recur in the
 * record, such as party numbers, trunk sides, number groups and media channels, are generated from
 * a start offset and a set of titles, while the runs written out here fill the stretches between
 * them. The layout function strings the pieces together in record order. Since both kinds carry
 * absolute offsets, each piece has to start where the one before it ends, and nothing shown here
 * checks that.
 */
#include "records/operator/layout_mid.h"

#include <array>

#include "records/operator/mid_runs.h"
#include "records/shared_runs.h"

namespace tallyscope {
namespace {

using enum Decoding;

constexpr Field kRecordHead[] = {
    {"wBillVersion", 0, 2, Hex0x}, {"dwBillID", 2, 4, Hex0x},  {"bRecType", 6, 1, Decimal},
    {"bPartRecID", 7, 1, Decimal}, {"wSeqNum", 8, 2, Decimal},
};

// Byte 223 is read twice: here whole, as the service category, and again in kCallDirectToParty for
// the two direction bits. A change to this offset has to be made in both places.
constexpr Field kAnswerToFlag[] = {
    {"tAnswerTime", 218, 5, Time2000Ms}, {"bServiceCat", 223, 1, CallType},
    {"tEndTime", 224, 5, Time2000Ms},    {"bEndReason", 229, 1, Decimal},
    {"bOpType", 230, 1, Decimal},        {"bFlag", 231, 1, ChargeFlags},
};

// The call direction is bits 5 and 6 of the service-category byte; byte 308 is not read.
constexpr Field kCallDirectToParty[] = {
    Field{"bCallDirect", 223, 1, Decimal}.bits(5, 3),
    {"bCallType", 309, 1, Decimal},
    {"bCoding", 310, 1, Decimal},
    {"bCallParty", 311, 1, Decimal},
};

constexpr Field kFaxToCharge[] = {
    {"dwFaxPage", 388, 4, Decimal32},
    {"bSS", 392, 7, HexBytes0x},
    {"bChargeID", 399, 1, Decimal},
};

// Fills bytes 441 to 533, between the link number and the billing number group. The originating
// and terminating context fields are two equal triples of 5 bytes, at 470 and 475: a context
// number, a charge group and a flag.
constexpr Field kFeeToSpTp[] = {
    {"dwFee", 441, 4, Decimal32},
    {"dwCustomerID", 445, 4, Decimal32},
    {"dwCustLocationID", 449, 4, Decimal32},
    {"bAccountCodeType", 453, 1, Decimal},
    {"bAccountCode", 454, 10, BcdLowFirst},
    {"tAccessNumber", 464, 4, BcdLowFirst},
    {"tCarrierID", 468, 2, HexBytes0x},
    {"wOpCtxNo", 470, 2, Decimal},
    {"wOpCtxChgGrp", 472, 2, Decimal},
    {"bOpCtxFlag", 474, 1, Decimal},
    {"wTpCtxNo", 475, 2, Decimal},
    {"wTpCtxChgGrp", 477, 2, Decimal},
    {"bTpCtxFlag", 479, 1, Decimal},
    {"tIngressBytes", 480, 8, Int64},
    {"tEgressBytes", 488, 8, Int64},
    {"bAuthorityType", 496, 1, Decimal},
    {"tAuthorityCode", 497, 4, BcdLowFirst},
    {"bLRNProp", 501, 1, Decimal},
    {"bLocRoutNo", 502, 16, BcdLowFirst},
    {"wCarrierSelInfo", 518, 2, Decimal},
    {"bBearerSvc", 520, 1, Decimal},
    {"bTeleSvc", 521, 1, Decimal},
    {"bUSS1", 522, 1, Decimal},
    {"bUSS3", 523, 1, Decimal},
    {"tSpOpNo", 524, 5, BcdLowFirst},
    {"tSpTpNo", 529, 5, BcdLowFirst},
};

constexpr Field kTariff[] = {
    {"wChgRateKind", 642, 2, Decimal},       {"bChgModulatorType", 644, 1, Decimal},
    {"bChgModulatorVal", 645, 1, Decimal},   {"bInAttachFeeKind", 646, 1, Decimal},
    {"dwInAttachFeeVal", 647, 4, Decimal32}, {"bTransParam", 651, 20, HexBytes0xTrimmed},
};

// Follows the four media channels, which take 16 bytes each from 671 and so end before 735. The
// last field, 2 bytes at 760, closes the record at 762.
constexpr Field kFaxChannelToCallType[] = {
    {"tOpenFaxChannelTime", 735, 5, Time2000Ms},
    {"wFaxChannelID", 740, 2, Decimal},
    {"bFaxDirection", 742, 1, Decimal},
    {"dwFaxDuration", 743, 4, Decimal32},
    {"dwFaxBandWidth", 747, 4, Decimal32},
    {"bOpRoamTag", 751, 1, Decimal},
    {"bTpRoamTag", 752, 1, Decimal},
    {"bOpCtxSet", 753, 1, Decimal},
    {"bTpCtxSet", 754, 1, Decimal},
    {"wCallingSub", 755, 2, Decimal},
    {"wCalledSub", 757, 2, Decimal},
    {"bISUPInd", 759, 1, Decimal},
    {"wCallType", 760, 2, Decimal},
};

// The titles go by position: trunkSide() gives entry i the offset and decoding of its i-th field,
// so the order here must match the order there. For example, entry 2, tInTrkCrctNo, becomes the
// 2-byte field at 232 + 3 = 235. Too many titles fail to compile, but a missing one would only
// leave the last title empty.
constexpr TrunkSideTitles kIncomingSide = {
    "bInTrkGrpType",     "tInTrkGrpNo",          "tInTrkCrctNo", "wInTrkChgGrp", "bInTrkFlag",
    "tInTrkConnectTime", "tInTrkDisConnectTime", "bIngressOPC",  "bIngressDPC",  "bInMGType",
    "wInMGID",           "bOpSSIPAddr",          "bOpMGIPAddr",  "bOpRtpIPAddr", "bOpMGDomainName",
    "bOpMGMacAddr",      "bOpProtocol"};
// Must keep the same order as kIncomingSide, since both go through trunkSide(). Placed at 312,
// entry 2 lands on byte 315, 80 bytes after its incoming counterpart.
constexpr TrunkSideTitles kOutgoingSide = {"bOutTrkGrpType",
                                           "tOutTrkGrpNo",
                                           "tOutTrkCircuitNo",
                                           "wOutTrkChgGrp",
                                           "bOutTrkFlag",
                                           "tOutTrkConnectTime",
                                           "tOutTrkDisConnectTime",
                                           "bEgressOPC",
                                           "bEgressDPC",
                                           "bOutMGType",
                                           "wOutMGID",
                                           "bTpSSIPAddr",
                                           "bTpMGIPAddr",
                                           "bTpRtpIPAddr",
                                           "bTpMGDomainName",
                                           "bTpMGMacAddr",
                                           "bTpProtocol"};

// Turns one field into a run of its own, so that a lone byte between two generated shapes can
// stand in the layout's list beside the arrays.
constexpr std::array<Field, 1> single(Field field) {
    return {field};
}

}  // namespace

// The start offsets follow from the sizes of the shapes. The party number at 51 takes 41 bytes,
// with its Noc word at 51 + 36 = 87 and its flag at 91, so the next one starts at 92; it ends
// before 133, where a single prefix-length byte comes before the party at 134. Trunk sides take 76
// bytes, so the one at 232 ends with byte 307. The generated arrays are temporaries that are gone
// once the static is initialised.
const Layout& TitleTableMID() {
    static const Layout layout{
        "TitleTableMID",
        {
            kRecordHead,
            partyNumber(
                10, {"bOpProp", "sdnOpNo", "OpNet", "OpLata", "wOpNoc", "wOpChgGrp", "bOPChgFlag"}),
            partyNumber(51, {"bOutpOpProp", "sdnOutpOpNo", "OutpOpNet", "OutpOpLata", "wOutpOpNoc",
                             "wOutpOpChgGrp", "bOutpOpFlag"}),
            partyNumber(92, {"bDialTpProp", "sdnDialTpNo", "DialTpNet", "DialTpLata", "wDialTpNoc",
                             "wDialTpChgGrp", "bDialTpFlag"}),
            single({"bDialTpPreLen", 133, 1, Bits8}),
            partyNumber(134, {"bTpProp", "sdnTpNo", "TpNet", "TpLata", "wTpNoc", "wTpChgGrp",
                              "bTpChgFlag"}),
            single({"bTpNoPreLen", 175, 1, Decimal}),
            partyNumber(176, {"bOutpTpProp", "sdnOutpTpNo", "OutpTpNet", "OutpTpLata", "wOutpTpNoc",
                              "wOutpTpChgGrp", "bOutTpFlag"}),
            single({"bOutpTpPreLen", 217, 1, Decimal}),
            kAnswerToFlag,
            trunkSide(232, kIncomingSide),
            kCallDirectToParty,
            trunkSide(312, kOutgoingSide),
            kFaxToCharge,
            partyNumber(400, {"bLinkProp", "sdnLinkNo", "LinkNet", "LinkLata", "wLinkNoc",
                              "wLinkChgGrp", "bLinkFlag"}),
            kFeeToSpTp,
            numberGroup(534, "bBillProp", "sdnBillNo", "BillNet", "BillLata"),
            numberGroup(570, "bTransNoProp", "sdnTransNo", "TransNet", "TransLata"),
            numberGroup(606, "bLocaNoProp", "sdnLocaNo", "LocaNet", "LocaLata"),
            kTariff,
            mediaChannels(671),
            kFaxChannelToCallType,
        }};
    return layout;
}

}  // namespace tallyscope
