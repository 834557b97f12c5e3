<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" name="ice" tilewidth="32" tileheight="32" tilecount="160" columns="10">
 <image source="../gfx/tileset-platformer-ice2.png" width="320" height="512"/>
</tileset>
