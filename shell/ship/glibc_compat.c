/*
 * glibc_compat.c --
 *
 *	Keeps the shipped binary within the symbols of glibc 2.17, though it
 *	is built against a newer glibc. The program is linked with
 *	--wrap=exp,--wrap=log,--wrap=pow,--wrap=getrandom: every call of those
 *	functions, also from the static libraries, comes here instead.
 *
 *	glibc 2.29 gave exp, log and pow new symbol versions that only drop
 *	the old error-handling wrapper; the first versions (2.2.5 on x86-64,
 *	2.17 on aarch64, glibc's first release there) compute the same values
 *	with the same errno, so the wrappers bind to them. getrandom came with
 *	glibc 2.25; its wrapper makes the system call itself and reads
 *	/dev/urandom on kernels older than 3.17, which lack the call.
 */

#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

/* The first symbol version of every glibc function on this machine. */
#if defined(__x86_64__)
#define FIRST_VERSION "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define FIRST_VERSION "GLIBC_2.17"
#else
#error "the first glibc symbol version of this machine is not known"
#endif

double exp_first(double x);
double log_first(double x);
double pow_first(double x, double y);
__asm__(".symver exp_first, exp@" FIRST_VERSION);
__asm__(".symver log_first, log@" FIRST_VERSION);
__asm__(".symver pow_first, pow@" FIRST_VERSION);

double __wrap_exp(double x);
double __wrap_log(double x);
double __wrap_pow(double x, double y);
ssize_t __wrap_getrandom(void *buffer, size_t length, unsigned int flags);

/* exp, log, pow: the same functions under their first symbol version. */
double __wrap_exp(double x) { return exp_first(x); }
double __wrap_log(double x) { return log_first(x); }
double __wrap_pow(double x, double y) { return pow_first(x, y); }

/*
 * read_urandom --
 *	Fills buffer with up to length bytes from /dev/urandom; returns the
 *	count read, or -1 with errno set.
 */
static ssize_t read_urandom(void *buffer, size_t length)
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
	return -1;
    }
    ssize_t count;
    do {
	count = read(fd, buffer, length);
    } while (count < 0 && errno == EINTR);
    int saved = errno;
    close(fd);
    errno = saved;
    return count;
}

/*
 * __wrap_getrandom --
 *	getrandom(2) through the system call; where the kernel lacks it
 *	(ENOSYS), the bytes come from /dev/urandom. Results as getrandom's.
 */
ssize_t __wrap_getrandom(void *buffer, size_t length, unsigned int flags)
{
    long count = syscall(SYS_getrandom, buffer, length, flags);
    if (count < 0 && errno == ENOSYS) {
	return read_urandom(buffer, length);
    }
    return count;
}
