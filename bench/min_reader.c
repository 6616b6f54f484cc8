/* The download floor: one connection, the answer read into a 1 MiB buffer and written to the file as it comes.
 *   min_reader <port> <path> <file>    prints the seconds taken; no checks beyond "the headers ended" */
#include <arpa/inet.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

static char buffer[1 << 20];

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in to = {.sin_family = AF_INET, .sin_port = htons((unsigned short)atoi(argv[1]))};
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(sock, (struct sockaddr*)&to, sizeof to) != 0) return 1;
    int length = snprintf(buffer, sizeof buffer, "GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", argv[2]);
    if (write(sock, buffer, (size_t)length) != length) return 1;
    int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 1;
    size_t held = 0;
    char* body = NULL;
    ssize_t got;
    while (body == NULL && (got = read(sock, buffer + held, sizeof buffer - held - 1)) > 0) {
        held += (size_t)got;
        buffer[held] = '\0';
        body = strstr(buffer, "\r\n\r\n");
    }
    if (body == NULL) return 1;
    body += 4;
    if (write(out, body, held - (size_t)(body - buffer)) < 0) return 1;
    while ((got = read(sock, buffer, sizeof buffer)) > 0) {
        if (write(out, buffer, (size_t)got) != got) return 1;
    }
    if (got < 0 || close(out) != 0) return 1;
    close(sock);
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%f\n", (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    return 0;
}
