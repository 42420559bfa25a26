// A libFuzzer target over the record file types TALLYSCOPE_FUZZ_TYPES (one framing family).
#include "record_file_check.h"

namespace {

constexpr int kTypes[] = {TALLYSCOPE_FUZZ_TYPES};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tallyscope::fuzz::startRecordFileChecks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tallyscope::fuzz::checkRecordFile(kTypes, data, size);
    return 0;
}
