/* glibc_compat_test: the shim that keeps the shipped binary within glibc
 * 2.17 (shell/ship/glibc_compat.c). exp, log and pow under their old symbol
 * versions give the current functions' values and errno; getrandom fills
 * the buffer through the system call, and from /dev/urandom where the
 * kernel lacks the call (a seccomp filter makes it fail with ENOSYS).
 * With --no-seccomp (under qemu-user, which has no seccomp) that last
 * case is left out, and it says so. Prints each failed case; exits 1 if
 * any failed. */
#include <errno.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

double __wrap_exp(double x);
double __wrap_log(double x);
double __wrap_pow(double x, double y);
ssize_t __wrap_getrandom(void *buffer, size_t length, unsigned int flags);

static int failures;

/* check: counts and prints a failed case. */
static void check(int ok, const char *what, double x, double y)
{
    if (!ok) {
	printf("FAILED: %s (%g, %g)\n", what, x, y);
	failures++;
    }
}

/* same: the two results are the same number (NaN equals NaN). */
static int same(double a, double b)
{
    return (isnan(a) && isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

/* check_math: wrapped against current functions, values and errno, over
 * ordinary arguments, overflow, underflow, poles and domain errors. */
static void check_math(void)
{
    static const double args[] = {1.5, -745.2, 710, -1000, 10, 0, -1, 1e-310, 0.5};
    static const double pairs[][2] = {
	{2.5, 3.7}, {2, 0.5}, {-8, 1.0 / 3}, {10, 400}, {0, -1}, {10, -400}, {-2, 3}
    };
    for (size_t i = 0; i < sizeof args / sizeof args[0]; i++) {
	volatile double x = args[i];
	errno = 0;
	double wrapped = __wrap_exp(x);
	int wrapped_errno = errno;
	errno = 0;
	double current = exp(x);
	check(same(wrapped, current) && wrapped_errno == errno, "exp", x, 0);
	errno = 0;
	wrapped = __wrap_log(x);
	wrapped_errno = errno;
	errno = 0;
	current = log(x);
	check(same(wrapped, current) && wrapped_errno == errno, "log", x, 0);
    }
    for (size_t i = 0; i < sizeof pairs / sizeof pairs[0]; i++) {
	volatile double x = pairs[i][0], y = pairs[i][1];
	errno = 0;
	double wrapped = __wrap_pow(x, y);
	int wrapped_errno = errno;
	errno = 0;
	double current = pow(x, y);
	check(same(wrapped, current) && wrapped_errno == errno, "pow", x, y);
    }
}

/* random_bytes: whether getrandom through the shim filled 256 bytes (all
 * zero after it would be a one in 2^2048 chance). */
static int random_bytes(void)
{
    unsigned char buffer[256] = {0};
    unsigned char zero[256] = {0};
    return __wrap_getrandom(buffer, sizeof buffer, 0) == (ssize_t) sizeof buffer
	&& memcmp(buffer, zero, sizeof buffer) != 0;
}

/* without_getrandom: from now on the getrandom system call fails with
 * ENOSYS, as on kernels before 3.17. */
static int without_getrandom(void)
{
    struct sock_filter code[] = {
	BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
	BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getrandom, 0, 1),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
	BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {sizeof code / sizeof code[0], code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
	&& prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

int main(int argc, char **argv)
{
    check_math();
    check(random_bytes(), "getrandom", 0, 0);
    if (argc > 1 && strcmp(argv[1], "--no-seccomp") == 0) {
	printf("glibc_compat_test: getrandom without the system call not tried (--no-seccomp)\n");
    } else if (!without_getrandom()) {
	printf("FAILED: no seccomp filter\n");
	return 1;
    } else {
	char byte;
	check(syscall(SYS_getrandom, &byte, 1, 0) == -1 && errno == ENOSYS,
	    "the filter hides getrandom", 0, 0);
	check(random_bytes(), "getrandom without the system call", 0, 0);
    }
    printf("%s\n", failures ? "glibc_compat_test: failed" : "glibc_compat_test: passed");
    return failures != 0;
}
