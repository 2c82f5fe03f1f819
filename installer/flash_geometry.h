// The flash chip's geometry, asked of the MTD device. Old system packages
// cannot live on a flash with 256 KiB erase blocks.
#pragma once

namespace installer {

// True when /dev/mtd0 answers the MTD information request with an erase
// size of 256 KiB; false when there is no such device or it does not answer.
bool flashErase256k();

}  // namespace installer
