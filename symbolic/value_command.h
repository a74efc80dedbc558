// The VAL and ? commands: one C expression printed with its type, VAL allowing assignment.
#pragma once

namespace zl {

void ExpressionValueCommand();

}  // namespace zl
