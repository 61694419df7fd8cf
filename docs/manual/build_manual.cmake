# cmake -DCMARK=... -DSOURCE=x.md -DOUTPUT=x.html -DLANGUAGE=de -DSTYLE=manual.css -P this
# One HTML page from one Markdown file: cmark's body in a page that names its language (so
# screen readers pronounce it right), its title (the first heading) and its style.
execute_process(COMMAND ${CMARK} --to html ${SOURCE}
                OUTPUT_VARIABLE body COMMAND_ERROR_IS_FATAL ANY)
file(STRINGS ${SOURCE} heading LIMIT_COUNT 1 REGEX "^# ")
string(REGEX REPLACE "^# " "" title "${heading}")
file(READ ${STYLE} style)
file(WRITE ${OUTPUT} "<!DOCTYPE html>
<html lang=\"${LANGUAGE}\">
<head>
<meta charset=\"utf-8\">
<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">
<title>${title}</title>
<style>
${style}</style>
</head>
<body>
${body}</body>
</html>
")
