/* Thread services of the COBOL file-system interface: mutexes (error
 * checking, so that releasing a mutex not held is reported), the calling
 * thread's id and a millisecond sleep. Results are the system's, 0 on
 * success. */
#ifndef VEXEL_VXCBTHRD_H
#define VEXEL_VXCBTHRD_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t vxcbThrdMtxInit(pthread_mutex_t *mtx);
int32_t vxcbThrdMtxGet(pthread_mutex_t *mtx);
int32_t vxcbThrdMtxRel(pthread_mutex_t *mtx);
int32_t vxcbThrdMtxClose(pthread_mutex_t *mtx);
int32_t vxcbThrdHandle(void);
void vxcbThrdSleep(int32_t msec);

#ifdef __cplusplus
}
#endif
#endif
