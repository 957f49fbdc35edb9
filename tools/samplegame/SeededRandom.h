#pragma once

#include <QtGlobal>

// SplitMix64: a small, fast generator that gives the same numbers on every
// platform, so that generated games and benchmark data are reproducible.
class SeededRandom
{
public:
    explicit SeededRandom(quint64 seed)
        : m_iState(seed)
    {}
    quint64 Next()
    {
        quint64 z = (m_iState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A value in [low, high].
    qint64 Between(qint64 low, qint64 high) { return low + qint64(Next() % quint64(high - low + 1)); }

    // Fills `out` with bytes from a random alphabet of 16 symbols, like
    // binary game data: it deflates to about half.
    void FillFromSmallAlphabet(char* out, qint64 length)
    {
        char alphabet[16];
        for (char& c : alphabet)
            c = char(Next() >> 56);
        for (qint64 i = 0; i < length; i += 16) {
            quint64 bits = Next();
            for (qint64 j = i; j < qMin(length, i + 16); ++j, bits >>= 4)
                out[j] = alphabet[bits & 15];
        }
    }

    // A seed derived from two numbers, for independent streams.
    static quint64 Mix(quint64 a, quint64 b) { return SeededRandom(a * 0x100000001b3ULL ^ b).Next(); }

private:
    quint64 m_iState;
};
