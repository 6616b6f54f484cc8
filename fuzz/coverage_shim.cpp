// g++ reports coverage through __sanitizer_cov_trace_pc alone; libFuzzer reads a table of 8-bit counters. Each
// reported address is hashed into such a table, registered once at start-up (slots double as fake PCs so that
// libFuzzer's "cov:" figure counts the slots reached).
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* start, std::uint8_t* stop);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* start, const std::uintptr_t* stop);

namespace {

constexpr std::size_t kSlots = std::size_t{1} << 16;

std::uint8_t counters[kSlots];
std::uintptr_t pc_table[2 * kSlots];  // (pc, flags) pairs

struct Registration
{
    Registration()
    {
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            pc_table[2 * slot] = slot + 1;
        }
        __sanitizer_cov_8bit_counters_init(counters, counters + kSlots);
        __sanitizer_cov_pcs_init(pc_table, pc_table + 2 * kSlots);
    }
};

const Registration registration;

}  // namespace

extern "C" void __sanitizer_cov_trace_pc()
{
    const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    ++counters[(pc ^ (pc >> 16)) & (kSlots - 1)];
}

// g++'s trace-cmp also reports floating-point comparisons, which libFuzzer does not take.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}

extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
