#include <stdio.h>

/* Prints a few numbers; murv puts the routines it uses above this text. */
int main(void) {
    long values[] = {12, 18, 7, 30};
    long biggest = max(values[0], values[1]);
    printf("max %ld, gcd %ld\n", biggest, gcd(values[0], values[1]));
    printf("sum %ld, mean %ld\n", sum_array(values, 4), mean(values, 4));
    printf("7 is%s prime; 2^10 = %ld\n", is_prime(7) ? "" : " not", ipow(2, 10));
    return 0;
}
