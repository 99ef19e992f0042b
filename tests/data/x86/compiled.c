/* A mix of integer, 64-bit, floating-point, string and control-flow code for the compiler to
   turn into a decoder corpus. Nothing here runs. */
#include <string.h>

struct node { struct node* next; int key; double weight; };

int table_switch(int k, int a, int b)
{
    /* Cases 0 to 6 are dense, so a compiler can dispatch through a jump table; anything else,
       negatives included, falls to the default and gives -1. */
    switch (k) {
    case 0: return a + b;
    case 1: return a - b;
    case 2: return a * b;
    /* A zero divisor gives 0 here and in the remainder case below, so neither divides by zero. */
    case 3: return b ? a / b : 0;
    case 4: return b ? a % b : 0;
    case 5: return a << (b & 31);
    /* The mask keeps the count within 0 to 31, since shifting a 32-bit int by 32 or more is
       undefined; a count of 33 shifts by 1. */
    case 6: return a >> (b & 31);
    /* The cast makes this a logical shift: -8 by 1 gives 0x7FFFFFFC, where the case above normally
       gives -4. */
    case 7: return (unsigned)a >> (b & 31);
    default: return -1;
    }
}

long long mul64(long long a, long long b) { return a * b + (a >> 7) - (b << 3); }
unsigned long long div64(unsigned long long a, unsigned long long b) { return b ? a / b : 0; }

double poly(const double* c, int n, double x)
{
    double r = 0;
    /* Horner's rule from the highest coefficient down: for c = {1, 2, 3} and x = 2, r goes 3, 8,
       17. */
    for (int i = n - 1; i >= 0; --i) r = r * x + c[i];
    return r;
}

float dot(const float* a, const float* b, int n)
{
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

void scale(double* v, int n, double f)
{
    for (int i = 0; i < n; ++i) v[i] *= f;
}

int to_int(double d) { return (int)d; }
double from_int(int i) { return i; }
long long to_ll(double d) { return (long long)d; }
/* A NaN operand fails both comparisons and gives 0, the same as equality. */
int compare(double a, double b) { return a < b ? -1 : a > b ? 1 : 0; }

struct node* find(struct node* n, int key)
{
    while (n && n->key != key) n = n->next;
    return n;
}

double total(const struct node* n)
{
    double t = 0;
    for (; n; n = n->next) t += n->weight;
    return t;
}

void sum_bytes(unsigned char* dst, const unsigned char* a, const unsigned char* b, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = (unsigned char)(a[i] + b[i]);
}

void add_ints(int* dst, const int* a, const int* b, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = a[i] + b[i] * 3;
}

int min_max(const int* v, int n, int* max)
{
    /* Needs n of at least 1, as v[0] is read before the loop. */
    int lo = v[0], hi = v[0];
    for (int i = 1; i < n; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
    *max = hi;
    return lo;
}

unsigned bits(unsigned x)
{
    unsigned c = 0;
    /* Each pass clears the lowest set bit, so 12 goes to 8, then 0, in two passes. */
    while (x) { x &= x - 1; ++c; }
    return c + (x >> 3) + ((x << 5) | (x >> 27));
}

void copy_and_clear(char* dst, const char* src, unsigned n, char* pad, unsigned m)
{
    memcpy(dst, src, n);
    memset(pad, 0, m);
}

unsigned length(const char* s)
{
    const char* p = s;
    while (*p) ++p;
    return (unsigned)(p - s);
}

short narrow(short a, short b) { return (short)(a * b + (a >> 1)); }
unsigned char clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : (unsigned char)v; }

double mix(double a, float b, int c, long long d)
{
    return a * b + c / (d ? (double)d : 1.0) - (a > b ? a : b);
}

/* Volatile forces a real load and store on each pass; the total carries over between calls. */
static volatile int counter;
int count_up(int n)
{
    for (int i = 0; i < n; ++i) counter += i;
    return counter;
}
