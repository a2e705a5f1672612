#include "gdi/rowmap.h"

#include <immintrin.h>

#include <cstring>

namespace lumen::gdi {

namespace {

using Planes = std::array<std::array<std::uint8_t, 256>, 4>;

// Eight pixels a round. Each index is read on its own: a byte load costs a
// load port, while taking bytes out of a wider word costs more ALU work than
// the load it saves.
void mapPlain(Pixel* to, const std::uint8_t* from, std::size_t count, const Pixel* table, const Planes&)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        Pixel p0 = table[from[i]], p1 = table[from[i + 1]], p2 = table[from[i + 2]], p3 = table[from[i + 3]];
        Pixel p4 = table[from[i + 4]], p5 = table[from[i + 5]], p6 = table[from[i + 6]], p7 = table[from[i + 7]];
        to[i] = p0;
        to[i + 1] = p1;
        to[i + 2] = p2;
        to[i + 3] = p3;
        to[i + 4] = p4;
        to[i + 5] = p5;
        to[i + 6] = p6;
        to[i + 7] = p7;
    }
    for (; i < count; ++i)
        to[i] = table[from[i]];
}

// Eight indices a round, read as two words of four; each pixel is loaded
// straight into its place in a vector (vpinsrd from memory), and the eight
// stored at once. This beats the gather instruction on processors whose
// gathers are made of many slow steps, and is as fast where they are not:
// either way one load per pixel is the floor. Taking the indices out of
// 32-bit words two bytes per shift lets the compiler use the byte registers.
__attribute__((target("avx2"))) void mapAvx2(Pixel* to, const std::uint8_t* from, std::size_t count,
                                             const Pixel* table, const Planes& planes)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint32_t a, b;
        std::memcpy(&a, from + i, 4);
        std::memcpy(&b, from + i + 4, 4);
        std::uint32_t a2 = a >> 16, b2 = b >> 16;
        __m128i low = _mm_cvtsi32_si128(int(table[std::uint8_t(a)]));
        low = _mm_insert_epi32(low, int(table[std::uint8_t(a >> 8)]), 1);
        low = _mm_insert_epi32(low, int(table[std::uint8_t(a2)]), 2);
        low = _mm_insert_epi32(low, int(table[std::uint8_t(a2 >> 8)]), 3);
        __m128i high = _mm_cvtsi32_si128(int(table[std::uint8_t(b)]));
        high = _mm_insert_epi32(high, int(table[std::uint8_t(b >> 8)]), 1);
        high = _mm_insert_epi32(high, int(table[std::uint8_t(b2)]), 2);
        high = _mm_insert_epi32(high, int(table[std::uint8_t(b2 >> 8)]), 3);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), _mm256_set_m128i(high, low));
    }
    mapPlain(to + i, from + i, count - i, table, planes);
}

// The compiler's own header leaves the unused source of one shuffle
// undefined on purpose, and then warns of it.
// (GCC's warning; clang has none of that name.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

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
