#include "gdi/rowmap.h"

#include <immintrin.h>

#include <cstring>

namespace lumen::gdi {

namespace {

using Planes = std::array<std::array<std::uint8_t, 256>, 4>;

// Eight indices read at once, and the pixels stored two at a time.
void mapPlain(Pixel* to, const std::uint8_t* from, std::size_t count, const Pixel* table, const Planes&)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, from + i, 8);
        for (int k = 0; k < 8; k += 2) {
            std::uint64_t two = std::uint64_t(table[(eight >> (8 * k)) & 0xFF])
                | (std::uint64_t(table[(eight >> (8 * k + 8)) & 0xFF]) << 32);
            std::memcpy(to + i + std::size_t(k), &two, 8);
        }
    }
    for (; i < count; ++i)
        to[i] = table[from[i]];
}

// Sixteen indices at a time, widened to 32 bits and gathered from the table.
__attribute__((target("avx2"))) void mapAvx2(Pixel* to, const std::uint8_t* from, std::size_t count,
                                             const Pixel* table, const Planes& planes)
{
    const auto* base = reinterpret_cast<const int*>(table);
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i indices = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        __m256i low = _mm256_cvtepu8_epi32(indices);
        __m256i high = _mm256_cvtepu8_epi32(_mm_srli_si128(indices, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_i32gather_epi32(base, low, 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i + 8), _mm256_i32gather_epi32(base, high, 4));
    }
    mapPlain(to + i, from + i, count - i, table, planes);
}

// The compiler's own header leaves the unused source of one shuffle
// undefined on purpose, and then warns of it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

// Sixty-four indices at a time, each byte of the pixels looked up in its
// plane of the table with byte permutes (two of 128 entries each, chosen by
// the index's top bit), then the four bytes interleaved into pixels.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void mapAvx512(Pixel* to, const std::uint8_t* from,
                                                                       std::size_t count, const Pixel* table,
                                                                       const Planes& planes)
{
    __m512i part[4][4];
    for (int k = 0; k < 4; ++k)
        for (int q = 0; q < 4; ++q)
            part[k][q] = _mm512_load_si512(planes[std::size_t(k)].data() + 64 * q);
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        __m512i index = _mm512_loadu_si512(from + i);
        __mmask64 high = _mm512_movepi8_mask(index);
        __m512i byte[4];
        for (int k = 0; k < 4; ++k) {
            __m512i lo = _mm512_permutex2var_epi8(part[k][0], index, part[k][1]);
            __m512i hi = _mm512_permutex2var_epi8(part[k][2], index, part[k][3]);
            byte[k] = _mm512_mask_blend_epi8(high, lo, hi);
        }
        // Within each 128-bit lane: bytes 0 and 1, bytes 2 and 3, then whole
        // pixels; out[k] holds pixels 16L + 4k .. 16L + 4k + 3 in lane L.
        __m512i a = _mm512_unpacklo_epi8(byte[0], byte[1]), b = _mm512_unpackhi_epi8(byte[0], byte[1]);
        __m512i c = _mm512_unpacklo_epi8(byte[2], byte[3]), d = _mm512_unpackhi_epi8(byte[2], byte[3]);
        __m512i out0 = _mm512_unpacklo_epi16(a, c), out1 = _mm512_unpackhi_epi16(a, c);
        __m512i out2 = _mm512_unpacklo_epi16(b, d), out3 = _mm512_unpackhi_epi16(b, d);
        // Lanes into pixel order.
        __m512i u0 = _mm512_shuffle_i32x4(out0, out1, _MM_SHUFFLE(2, 0, 2, 0));
        __m512i u1 = _mm512_shuffle_i32x4(out0, out1, _MM_SHUFFLE(3, 1, 3, 1));
        __m512i u2 = _mm512_shuffle_i32x4(out2, out3, _MM_SHUFFLE(2, 0, 2, 0));
        __m512i u3 = _mm512_shuffle_i32x4(out2, out3, _MM_SHUFFLE(3, 1, 3, 1));
        _mm512_storeu_si512(to + i, _mm512_shuffle_i32x4(u0, u2, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_si512(to + i + 16, _mm512_shuffle_i32x4(u1, u3, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm512_storeu_si512(to + i + 32, _mm512_shuffle_i32x4(u0, u2, _MM_SHUFFLE(3, 1, 3, 1)));
        _mm512_storeu_si512(to + i + 48, _mm512_shuffle_i32x4(u1, u3, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    mapPlain(to + i, from + i, count - i, table, planes);
}

#pragma GCC diagnostic pop

} // namespace

bool RowMapper::supported(Instructions which)
{
    __builtin_cpu_init();
    switch (which) {
    case Instructions::Plain: return true;
    case Instructions::Avx2: return __builtin_cpu_supports("avx2");
    case Instructions::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi");
    }
    return false;
}

RowMapper::Instructions RowMapper::best()
{
    static const Instructions widest = supported(Instructions::Avx512) ? Instructions::Avx512
                                       : supported(Instructions::Avx2) ? Instructions::Avx2
                                                                       : Instructions::Plain;
    return widest;
}

RowMapper::RowMapper(const std::array<Pixel, 256>& table, Instructions which) : table_(table)
{
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t k = 0; k < 4; ++k)
            planes_[k][i] = std::uint8_t(table[i] >> (8 * k));
    if (!supported(which))
        which = Instructions::Plain;
    map_ = which == Instructions::Avx512 ? mapAvx512 : which == Instructions::Avx2 ? mapAvx2 : mapPlain;
}

void RowMapper::map(Pixel* to, const std::uint8_t* from, std::size_t count) const
{
    map_(to, from, count, table_.data(), planes_);
}

RowMapper::Instructions RowMapper::instructions() const
{
    return map_ == mapAvx512 ? Instructions::Avx512 : map_ == mapAvx2 ? Instructions::Avx2 : Instructions::Plain;
}

} // namespace lumen::gdi
