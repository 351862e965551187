// Passing a failure on to the caller.
#pragma once

#include "Frame/Platform.h"

// Evaluates `expr`, an HRESULT, once. When it is a failure code, returns it
// from the enclosing function; on success (S_OK or any other success code)
// execution goes on after the statement.
#define KV_RETURN_IF_FAILED(expr)            \
  do {                                       \
    const HRESULT kvResult_ = (expr);        \
    if (FAILED(kvResult_)) return kvResult_; \
  } while (0)
