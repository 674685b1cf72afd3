#pragma once

#include <new>

#include "LUMError.h"
#include "LUMMathStream.h"

// A comment of a compact-format writer: opened on a stream whose comment flag is set, and ended when
// the writer leaves its scope, so that a writer that stops at a failure still ends what it opened.
class LUMCompactComment {
 public:
  LUMCompactComment(LUMMathStream& stream, const char* text) : _Stream(stream), _Open(stream._CommentFlag != 0) {
    if (_Open) _Stream.DumpCommentBegin(text, 0);
  }
  LUMCompactComment(const LUMCompactComment&) = delete;
  LUMCompactComment& operator=(const LUMCompactComment&) = delete;
  ~LUMCompactComment() {
    if (_Open) _Stream.DumpCommentEnd(nullptr);
  }

 private:
  LUMMathStream& _Stream;
  const bool _Open;
};

// A new node with empty child slots. A failed allocation raises the platform's out-of-memory error
// for the node's size with the given source file and line; should the platform return, the caller
// meets the null node.
template <class Node>
Node* NewCompactNode(const char* file, int line) {
  Node* node = new (std::nothrow) Node();
  if (node == nullptr) LUMKEPThrowFunction(LUMKEPNoMoreMemoryError(sizeof(Node)), nullptr, 0)->Raise(file, line, 0);
  return node;
}
