#pragma once

namespace pgp
{
// The verifier's statuses; callers treat anything but kVerified as a failed verification.
namespace status
{
inline constexpr int kVerified = 0;
// A literal-data or one-pass packet could not be read, or a key could not be loaded for the check.
inline constexpr int kReadFailed = 1;
inline constexpr int kNoCheckableSignature = 2;
inline constexpr int kSignatureMismatch = 3;
inline constexpr int kUnsupportedHash = 5;
inline constexpr int kUnsupportedKeyAlgorithm = 6;
inline constexpr int kOutOfMemory = 8;
inline constexpr int kNoMatch = 9;
inline constexpr int kNoIssuer = 10;
inline constexpr int kInvalidArguments = 11;
inline constexpr int kIncompleteKeys = 12;
inline constexpr int kUnsupportedLength = 13;
inline constexpr int kNotAHeader = 14;
inline constexpr int kMalformed = 15;
inline constexpr int kUnsupportedKeyVersion = 16;
inline constexpr int kKeyTooOld = 19;
inline constexpr int kWrongUserId = 20;
}  // namespace status

}  // namespace pgp
