/* A program built with the control-flow guard, as the shipped DLL is, that
 * makes one indirect call to an address the guard's table does not list: the
 * second of two functions written here in assembly, 16 bytes after the first,
 * whose address alone is taken. A loader that enforces the guard (Windows 8.1
 * Update 3 and later) ends the process at that call, with the status of a
 * fast fail (0xC0000409); one that does not lets the call return 7, and the
 * program prints it and exits with 3. */
#include <stdio.h>

__asm__(
    ".text\n"
    ".p2align 4, 0xcc\n"
    ".globl _ListedTarget\n"
    "_ListedTarget:\n"
    "  movl $1, %eax\n"
    "  ret\n"
    ".p2align 4, 0xcc\n"
    "_UnlistedTarget:\n"
    "  movl $7, %eax\n"
    "  ret\n");

int ListedTarget(void);

int main(void) {
  /* volatile: the call must be indirect, and checked, whatever the optimiser sees. */
  int (*volatile target)(void) = (int (*)(void))((const char*)&ListedTarget + 16);
  printf("listed target returns %d\n", ListedTarget());
  fflush(stdout);
  printf("unlisted target returned %d\n", target());
  return 3;
}
