/* The 2.7 names for text, integers, files and modules that 3.11 no longer
 * has, written over 3.11's own calls. Text is UTF-8; bytes that are not
 * UTF-8 come in as surrogate escapes. */
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The text of a str (UTF-8) or the buffer of a bytes object; null with a
 * TypeError for anything else. The text belongs to the object. */
char *PyString_AsString(PyObject *o) {
  if (o && PyUnicode_Check(o)) {
    const char *text = PyUnicode_AsUTF8(o);
    if (text) return (char *)text;
    /* Surrogate escapes of bytes that were not UTF-8 have no UTF-8 form:
     * the error is the caller's to see. */
    return NULL;
  }
  if (o && PyBytes_Check(o)) return PyBytes_AsString(o);
  PyErr_SetString(PyExc_TypeError, "expected a text or bytes object");
  return NULL;
}

PyObject *PyString_FromString(const char *text) {
  if (!text) {
    PyErr_SetString(PyExc_TypeError, "null text");
    return NULL;
  }
  return PyUnicode_DecodeUTF8(text, (Py_ssize_t)strlen(text), "surrogateescape");
}

PyObject *PyInt_FromLong(long value) { return PyLong_FromLong(value); }
long PyInt_AsLong(PyObject *o) { return PyLong_AsLong(o); }

/* A file object is a capsule over the stream. Whoever runs the file
 * closes the stream (the run is given "close it"), so the capsule never
 * closes it itself. */
static const char kFileCapsule[] = "pycompat.file";

PyObject *PyFile_FromFile(FILE *stream, char *name, char *mode, int (*close)(FILE *)) {
  (void)name;
  (void)mode;
  (void)close;
  if (!stream) {
    PyErr_SetString(PyExc_ValueError, "no stream");
    return NULL;
  }
  return PyCapsule_New(stream, kFileCapsule, NULL);
}

PyObject *PyFile_FromString(char *name, char *mode) {
  FILE *stream;
  PyObject *file;
  if (!name || !mode) {
    PyErr_SetString(PyExc_TypeError, "null file name or mode");
    return NULL;
  }
  stream = fopen(name, mode);
  if (!stream) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, name);
    return NULL;
  }
  file = PyFile_FromFile(stream, name, mode, fclose);
  if (!file) fclose(stream);
  return file;
}

FILE *PyFile_AsFile(PyObject *o) {
  if (!o || !PyCapsule_IsValid(o, kFileCapsule)) return NULL;
  return (FILE *)PyCapsule_GetPointer(o, kFileCapsule);
}

/* A module of C functions, entered in sys.modules under its name as 2.7
 * did; the result is borrowed from sys.modules. The definition lives as
 * long as the module, that is, to the end of the process. */
PyObject *Py_InitModule4_64(const char *name, PyMethodDef *methods, const char *doc, PyObject *self, int version) {
  PyModuleDef *def;
  PyObject *module;
  (void)self;
  (void)version;
  if (!name) return NULL;
  def = calloc(1, sizeof *def);
  if (!def) {
    PyErr_NoMemory();
    return NULL;
  }
  def->m_base = (PyModuleDef_Base)PyModuleDef_HEAD_INIT;
  def->m_name = strdup(name);
  def->m_doc = doc;
  def->m_size = -1;
  def->m_methods = methods;
  module = def->m_name ? PyModule_Create(def) : NULL;
  if (!module) {
    free((char *)def->m_name);
    free(def);
    return NULL;
  }
  if (PyDict_SetItemString(PyImport_GetModuleDict(), name, module) != 0) {
    Py_DECREF(module);
    return NULL;
  }
  Py_DECREF(module);
  return module;
}
