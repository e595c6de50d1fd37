// What the record tables share.
#pragma once

namespace brannock {

// The index a registration returns when its table is full; the scripts see
// it as the var -1, which no record ever has. Nothing is stored then.
inline constexpr int no_record = -1;

}  // namespace brannock
