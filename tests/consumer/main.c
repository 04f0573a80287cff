#include <stdio.h>

/* Calls two routines of lib/text.murv; murv puts their blocks above this text. */
int main(void) {
    shout("merged by murv");
    printf("%d words\n", count_words("one two three"));
    return 0;
}
