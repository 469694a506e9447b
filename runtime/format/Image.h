#pragma once

#include "runtime/json/Result.h"
#include "runtime/vm/Bytecode.h"

#include <cstddef>
#include <cstdint>

namespace vesk::format {

using json::Failure;
using json::Result;

using vm::bytecode::AuxEntry;
using vm::bytecode::Constant;
using vm::bytecode::EventKind;
using vm::bytecode::Function;
using vm::bytecode::Handler;
using vm::bytecode::Image;
using vm::bytecode::kOpcodeCount;
using vm::bytecode::LineEntry;
using vm::bytecode::Op;
using vm::bytecode::Opcode;
using vm::bytecode::opcodeName;
using vm::bytecode::opcodeOperand;
using vm::bytecode::Operand;
using vm::bytecode::PlotDef;
using vm::bytecode::Upvalue;

namespace image {

// Reads an image section; fails with the first problem's message and no partial image.
Result<Image> read(const uint8_t* bytes, size_t length);

}  // namespace image
}  // namespace vesk::format
