// Readers for the integer fields of the binary records, named by width and byte order.
#pragma once

#include <cstdint>
#include <span>

namespace tallyscope {

using Bytes = std::span<const std::uint8_t>;

// How a field's bytes are ordered. Switch follows the process-wide NetworkOrder setting.
enum class Order : std::uint8_t { Switch, Little, Big };

inline std::uint16_t readU16Be(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
inline std::uint16_t readU16Le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[1] << 8 | p[0]);
}
inline std::uint32_t readU32Be(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
inline std::uint32_t readU32Le(const std::uint8_t* p) {
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

// True when an Order::Switch field is read big-endian.
inline bool isBigEndian(Order order, bool networkOrder) {
    return order == Order::Big || (order == Order::Switch && networkOrder);
}

inline std::uint16_t readU16(const std::uint8_t* p, Order order, bool networkOrder) {
    return isBigEndian(order, networkOrder) ? readU16Be(p) : readU16Le(p);
}
inline std::uint32_t readU32(const std::uint8_t* p, Order order, bool networkOrder) {
    return isBigEndian(order, networkOrder) ? readU32Be(p) : readU32Le(p);
}

// Unsigned value of a field of 1 to 4 bytes; wider fields use their first four bytes.
inline std::uint32_t readUnsigned(const std::uint8_t* p, std::size_t size, Order order,
                                  bool networkOrder) {
    if (size == 0) {
        return 0;
    }
    if (size > 4) {
        size = 4;
    }
    std::uint32_t value = 0;
    if (isBigEndian(order, networkOrder)) {
        for (std::size_t i = 0; i < size; ++i) {
            value = value << 8 | p[i];
        }
    } else {
        for (std::size_t i = size; i-- > 0;) {
            value = value << 8 | p[i];
        }
    }
    return value;
}

}  // namespace tallyscope
