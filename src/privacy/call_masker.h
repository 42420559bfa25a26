// Masking the calls table (calls --mask): its text values, named by role (@calling) or by
// column ("calling").
#pragma once

#include <vector>

#include "calls/call.h"
#include "privacy/row_masker.h"

namespace tallyscope {

// The calls table's columns that can be masked: the numbers (digits, so ff1 takes them), the
// trunks, the cause, the sequence and the call id, each with its role.
const std::vector<MaskColumn>& callMaskColumns();

// Masks the values of a call by a plan made over callMaskColumns(). One per thread.
class CallMasker {
  public:
    explicit CallMasker(const Masking& masking) : masker_(masking) {}
    void mask(Call& call);

  private:
    RowMasker masker_;
};

}  // namespace tallyscope
