// Arrays of numbers made on the spot from fixed seeds, for the tests of
// planes and deltas: model weights (normal samples as bf16), a wave of
// big-endian 16-bit samples, a smooth grid of big-endian floats, and the
// header of a NumPy .npy file.  The generator is the tests' own, so a seed
// gives the same bytes everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testvalues {

using Bytes = std::vector<std::uint8_t>;

// count normal samples of sigma 0.02, as bf16 (the upper halves of floats),
// little-endian.
Bytes bf16Weights(std::size_t count, std::uint64_t seed = 1);
// count samples of a sum of two sines, 16 bits big-endian.
Bytes bigEndianWave(std::size_t count);
// Heights over a grid, smooth from one point to the next, as big-endian floats.
Bytes bigEndianGrid(std::size_t columns, std::size_t rows);
// A version-1 .npy file of data whose elements descr names ("'<f4'").
Bytes npyFile(const std::string& descr, const Bytes& data);

}  // namespace testvalues
